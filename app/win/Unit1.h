#pragma once
// The main window "Veltrane": data entry, the commands, the write list (two list boxes kept
// under the data-entry group), the last captured image and its mean, and the menu.
#include "app/win/ListBoxWriteList.h"
#include "capture/ImageIntake.h"
#include "winui/BitBtn.h"
#include "winui/Edit.h"
#include "winui/Form.h"
#include "winui/GroupBox.h"
#include "winui/ImageBox.h"
#include "winui/Label.h"
#include "winui/ListBox.h"

namespace veltrane {

class TForm2;
class TForm3;

class TForm1 final : public winui::Form, public IntakeView {
public:
    enum MenuId : UINT { N4Id = 104, N5Id = 105, Detal1Id = 110, Help1Id = 111 };

    // Builds the window hidden, clears Label1, Edit1 and Edit2, then shows the start-up message.
    TForm1();
    // The detail and help windows, created after this one.
    void Attach(TForm2& detail, TForm3& help);

    // Stacked in this order within their parents (later ones above earlier ones).
    winui::ListBox ListBox1;
    winui::ListBox ListBox2;
    winui::GroupBox GroupBox1;
    winui::Label Label2;
    winui::Edit Edit1;
    winui::Label Label3;
    winui::Edit Edit2;
    winui::Label Label4;
    winui::Label Label1;
    winui::GroupBox GroupBox2;
    winui::BitBtn BitBtn2;
    winui::BitBtn BitBtn1;
    winui::BitBtn BitBtn3;
    winui::ImageBox Image1;
    winui::Label Label5;

    WriteList& Writes() { return writeList_; }

    void BitBtn1Click();
    void BitBtn2Click();
    void N4Click();
    void N5Click();
    void Help1Click();
    void Detal1Click();
    void BitBtn3Click();

    // IntakeView: Image1 and Label5.
    void ShowPicture(const Bitmap24& picture) override;
    void SetMeanText(const std::string& text) override;
    std::string DecimalSeparator() override;

protected:
    LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override;

private:
    void BuildMenu();
    LRESULT AnswerProbe(WPARAM query);

    ListBoxWriteList writeList_;
    TForm2* detail_ = nullptr;
    TForm3* help_ = nullptr;
    UINT probeMessage_ = 0;
};

extern TForm1* Form1;

}  // namespace veltrane
