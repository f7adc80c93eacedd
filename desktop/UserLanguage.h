#pragma once
// The operator's language: Windows' display language for the user.
#include "texts/Catalogue.h"

namespace veltrane {

texts::Language UserLanguage();

}  // namespace veltrane
