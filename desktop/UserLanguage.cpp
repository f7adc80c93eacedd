#include "desktop/UserLanguage.h"

#include <windows.h>

namespace veltrane {

texts::Language UserLanguage() { return texts::LanguageOfId(::GetUserDefaultUILanguage()); }

}  // namespace veltrane
