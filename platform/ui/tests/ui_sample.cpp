// A dialog with one control of every kind, shown by the toolkit host: the
// screenshot tests picture it. At start a timer fills it, asks a message box
// and a file dialog, and shows their answers, so a run proves that native
// dialogs are answered and the window still settles.
#include <cstdio>
#include <memory>
#include <string>

#include "platform/ui/dialog.h"
#include "platform/ui/host.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/toolkit_host.h"
#include "platform/ui/tests/ui_sample.h"

namespace q7310::ui {
namespace {

// Sets the starting state the screenshot test reads: Fine Print chosen, list row 1, Landscape,
// Mirror checked, the trackbar at 110 and the edit at 3.
class SampleDialog : public Dialog {
 public:
  SampleDialog() : Dialog(sampleDialogTemplate()) {}

 protected:
  bool onInit() override {
    // The test counts these pixels over more than half the value box.
    setItemColors(sample::kValue, rgb(250, 250, 250));
    addString(sample::kChoice, "Standard Print");
    addString(sample::kChoice, "Fine Print");
    setCurSel(sample::kChoice, 1);
    for (const char* s : {"4 x 6 in (102 x 152 mm)", "6 x 8 in (152 x 203 mm)", "2 x 6 in (51 x 152 mm)"}) {
      addString(sample::kList, s);
    }
    setCurSel(sample::kList, 1);
    checkItem(sample::kCheck, 1);
    // Checks the last named button and clears the others from kRadioA to kRadioB, so the test
    // reads 0 and 1.
    checkRadioButton(sample::kRadioA, sample::kRadioB, sample::kRadioB);
    setRange(sample::kTrack, 80, 120);
    setTickFrequency(sample::kTrack, 5);
    setPos(sample::kTrack, 110);
    setRange(sample::kSpin, 1, 9999);
    setPos(sample::kSpin, 3);
    setItemInt(sample::kEdit, 3);
    setRange(sample::kProgress, 0, 100);
    setPos(sample::kProgress, 60);
    // Timer 100 runs the native dialogs after the dialog is shown, not from inside onInit().
    setTimer(100, 250);
    return true;
  }

  void onTimer(int id) override {
    if (id != 100) return;
    // Killed before the blocking dialogs so the body runs once.
    killTimer(100);
    setItemText(sample::kValue, sample::kValueText);
    // In screenshot runs Escape answers; the test expects answer 1 and this caption in
    // messages.log.
    const int answer = messageBox(sample::kMessageText, "Runtime Sample", mb::kOk | mb::kIconInformation);
    FileDialogRequest request;
    request.title = "Load";
    request.filters = parseFileFilters("Veltrano Color Settings|*.scc||");
    request.flags = fd::kFileMustExist;
    const FileDialogResult file = fileDialog(this, request);
    // With no path chosen the label reads "answer 1, no file", the text the test checks.
    setItemText(sample::kAnswer, "answer " + std::to_string(answer) + (file.path ? ", a file" : ", no file"));
    enableItem(sample::kApply, true);
  }

  void onDraw(int id, Canvas& canvas, Rect area) override {
    if (id != sample::kDrawn) return;
    canvas.fillRect(area, rgb(0x47, 0x82, 0x4A));
    // Canvas coordinates are the control's own: the test finds this yellow strip 4 pixels in from
    // the control's corner.
    canvas.fillRect({4, 4, 20, area.height - 8}, rgb(255, 255, 0));
    // The text starts at 28, clear of the strip that ends at 24.
    canvas.text({28, 0, area.width - 28, area.height}, "DRAWN", Font{"", 9, true}, rgb(255, 255, 255), HAlign::Left,
                VAlign::Middle);
  }
};

class SamplePage : public PropertyPage {
 public:
  // which is 0 for General, anything else for Details; only Details gets starting values.
  explicit SamplePage(int which) : PropertyPage(samplePageTemplate(which)), which_(which) {}

 protected:
  bool onInit() override {
    if (which_ == 1) {
      checkItem(sheet::kCheck, 1);
      setItemText(sheet::kValue, "  355");
      for (const char* s : {"6 x 8 in (152 x 203 mm)", "4 x 6 in (102 x 152 mm)"}) addString(sheet::kList, s);
    }
    return true;
  }

 private:
  int which_;
};

// Shows its second page once it is up, so both pages were made.
class SampleSheet : public PropertySheet {
 public:
  // Pages are held by pointer; runSheet() keeps them alive on its stack for the whole modal run.
  SampleSheet(std::vector<PropertyPage*> pages) : PropertySheet(sheet::kTitle, std::move(pages)) {}

 protected:
  bool onInit() override {
    // The base init runs first so the pages exist before the timer can pick one.
    PropertySheet::onInit();
    setTimer(100, 250);
    return true;
  }
  void onTimer(int id) override {
    killTimer(id);
    // Page 1 is Details; the test expects its tab chosen and General's edit hidden.
    setActivePage(1);
  }
};

int runSheet() {
  SamplePage general(0);
  SamplePage details(1);
  // Declared after the pages, so the sheet is destroyed before them.
  SampleSheet sheet({&general, &details});
  return runModal(sheet);
}

}  // namespace
}  // namespace q7310::ui

// Exits 3 when no host can be made; otherwise with the modal result, which the tests expect to be
// kIdCancel.
int main(int argc, char** argv) {
  std::string error;
  auto host = q7310::ui::createToolkitHost(&error);
  if (!host) {
    std::fprintf(stderr, "ui_sample: %s\n", error.c_str());
    return 3;
  }
  // The host is current for every dialog and cleared before it is destroyed at the end of main.
  q7310::ui::setCurrentHost(host.get());
  int result = 0;
  if (argc > 1 && std::string(argv[1]) == "sheet") {
    result = q7310::ui::runSheet();
  } else {
    q7310::ui::SampleDialog dialog;
    result = q7310::ui::runModal(dialog);
  }
  q7310::ui::setCurrentHost(nullptr);
  return result;
}
