#pragma once
// The "Bench…" dialog (設定 > Bench…): the bench's facts that every run records, kept per user
// in settings.ini's [bench] section. A run reads the saved facts when it starts.
#include "app/BenchFields.h"
#include "winui/BitmapButton.h"
#include "winui/Form.h"
#include "winui/Label.h"

namespace veltrane {

class BenchWindow final : public winui::Form {
public:
    BenchWindow();

    // Shows the saved facts (none for what the file lacks or cannot be).
    void Open();

    BenchFields bench;
    winui::Label problemLabel;  // why saving failed
    winui::BitmapButton saveButton;
    winui::BitmapButton cancelButton;

    // Checks every field, saves them and closes; a fact that cannot be keeps the dialog open
    // and its box names the field.
    void OnSave();
    void OnCancel();
};

}  // namespace veltrane
