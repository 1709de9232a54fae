// The dialog model: the platform-shaped calls and the input rules, driven
// directly (no host, no display).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/scripted_host.h"
#include "testing/temp_root.h"

namespace q7310::ui {
namespace {

// The ids count up from 10, so kCombo is 11 and kSorted is 21. The unnamed label uses kIdStatic
// instead.
enum Id { kEdit = 10, kCombo, kList, kCheck, kRadioA, kRadioB, kRadioC, kTrack, kSpin, kApply, kLabel, kSorted };

// The second kGroup style, on kRadioC, splits the radio buttons into {kRadioA, kRadioB} and
// {kRadioC}. The up-down names kEdit as the control it writes to, and kApply starts disabled.
DialogTemplate sampleTemplate() {
  DialogTemplate t;
  t.id = 500;
  t.caption = "Sample";
  t.rect = {0, 0, 200, 120};
  t.controls = {
      {ControlKind::Edit, kEdit, "", {10, 10, 50, 12}, style::kTabStop},
      {ControlKind::DropDownList, kCombo, "", {10, 30, 80, 60}},
      {ControlKind::ListBox, kList, "", {100, 30, 80, 40}},
      {ControlKind::CheckBox, kCheck, "&Mirror", {10, 50, 60, 10}},
      {ControlKind::RadioButton, kRadioA, "&Portrait", {10, 62, 60, 10}, style::kGroup},
      {ControlKind::RadioButton, kRadioB, "&Landscape", {10, 74, 60, 10}},
      {ControlKind::RadioButton, kRadioC, "Other group", {10, 86, 60, 10}, style::kGroup},
      {ControlKind::Trackbar, kTrack, "", {80, 62, 100, 15}},
      {ControlKind::UpDown, kSpin, "", {62, 10, 10, 12}, style::kSetBuddyInt, {}, 0, kEdit},
      {ControlKind::Button, kApply, "Apply", {140, 100, 50, 14}, style::kDisabled},
      {ControlKind::Label, kLabel, "Label", {80, 100, 50, 8}},
      {ControlKind::ListBox, kSorted, "", {100, 80, 80, 20}, style::kSort},
      {ControlKind::Label, kIdStatic, "unnamed", {0, 0, 10, 8}},
  };
  return t;
}

// Defaulted equality lets EXPECT_EQ compare whole event vectors.
struct Event {
  int id;
  Notify code;
  bool operator==(const Event&) const = default;
};

class Recorder : public Dialog {
 public:
  Recorder() : Dialog(sampleTemplate()) {}
  std::vector<Event> events;
  std::vector<std::pair<TrackAction, int>> tracks;

 protected:
  // Each event is recorded, then passed on, so the base class's own handling still runs.
  void onCommand(int id, Notify code) override {
    events.push_back({id, code});
    Dialog::onCommand(id, code);
  }
  // Records the action and the position as delivered, which lets tests see clamped values.
  void onTrackbar(int, TrackAction action, int position) override { tracks.emplace_back(action, position); }
};

TEST(DialogModel, AnEditReportsEveryChangeOfItsTextWhoeverMadeIt) {
  Recorder d;
  d.setItemText(kEdit, "12");
  d.setItemInt(kEdit, -7);
  EXPECT_TRUE(d.userTyped(kEdit, "150"));
  d.setItemText(kLabel, "no report for labels");
  // There are three EditChange events, one each from setItemText, setItemInt and the user's
  // typing. The label's text change reports nothing.
  EXPECT_EQ(d.events, (std::vector<Event>{{kEdit, Notify::EditChange}, {kEdit, Notify::EditChange},
                                          {kEdit, Notify::EditChange}}));
  EXPECT_EQ(d.itemText(kEdit), "150");
}

TEST(DialogModel, ItemNumbersReadAsThePlatformReadsThem) {
  Recorder d;
  struct Case {
    const char* text;
    bool isSigned;
    std::optional<int64_t> value;
  };
  // Surrounding spaces are accepted. A minus sign fails when unsigned, and 4294967295 is the
  // largest unsigned value accepted. 2147483648 overflows signed, 99999999999 overflows unsigned,
  // and an empty string or a lone '-' gives nullopt.
  const Case cases[] = {
      {"12", true, 12},        {"  -40 ", true, -40},   {"-40", false, std::nullopt},
      {"12a", true, std::nullopt}, {"", true, std::nullopt}, {"-", true, std::nullopt},
      {"4294967295", false, 4294967295LL}, {"2147483648", true, std::nullopt}, {"99999999999", false, std::nullopt},
  };
  for (const Case& c : cases) {
    d.setItemText(kEdit, c.text);
    EXPECT_EQ(d.itemInt(kEdit, c.isSigned), c.value) << '"' << c.text << '"';
  }
  // An unknown control id reads as nullopt.
  EXPECT_EQ(d.itemInt(999), std::nullopt);
}

TEST(DialogModel, ListsAddSelectAndForgetAsThePlatformDoes) {
  Recorder d;
  EXPECT_EQ(d.addString(kCombo, "first"), 0);
  EXPECT_EQ(d.addString(kCombo, "second"), 1);
  EXPECT_EQ(d.addString(kLabel, "not a list"), -1);
  EXPECT_EQ(d.curSel(kCombo), -1);
  EXPECT_EQ(d.setCurSel(kCombo, 1), 1);
  EXPECT_EQ(d.itemText(kCombo), "second");
  EXPECT_EQ(d.setCurSel(kCombo, 5), -1);  // out of range clears the selection
  EXPECT_EQ(d.curSel(kCombo), -1);
  EXPECT_EQ(d.itemText(kCombo), "");

  d.setCurSel(kCombo, 1);
  EXPECT_EQ(d.insertString(kCombo, 0, "zeroth"), 0);
  // "second" moves from index 1 to 2 and stays selected. Deleting it below clears the selection,
  // and "first", now at 1, is found ignoring case.
  EXPECT_EQ(d.curSel(kCombo), 2);  // the selected item keeps its selection when others move
  EXPECT_TRUE(d.deleteString(kCombo, 2));
  EXPECT_EQ(d.curSel(kCombo), -1);
  EXPECT_EQ(d.findStringExact(kCombo, "FIRST"), 1);

  for (const char* s : {"pear", "Apple", "banana"}) d.addString(kSorted, s);
  // The kSort list orders its items ignoring case.
  EXPECT_EQ(d.control(kSorted)->items, (std::vector<std::string>{"Apple", "banana", "pear"}));
  d.resetContent(kSorted);
  EXPECT_EQ(d.itemCount(kSorted), 0);
}

TEST(DialogModel, UserChoicesReportSelectionChangeAndDropDownsTheirEnd) {
  Recorder d;
  d.addString(kCombo, "a");
  d.addString(kCombo, "b");
  d.addString(kList, "x");
  EXPECT_TRUE(d.userSelected(kCombo, 1));
  EXPECT_TRUE(d.userSelected(kList, 0));
  // An index past the end is refused and reports nothing. The drop-down adds SelEndOk after
  // SelChange; the list box sends only SelChange.
  EXPECT_FALSE(d.userSelected(kCombo, 2));
  EXPECT_EQ(d.events, (std::vector<Event>{{kCombo, Notify::SelChange}, {kCombo, Notify::SelEndOk},
                                          {kList, Notify::SelChange}}));
  EXPECT_EQ(d.curSel(kCombo), 1);
}

TEST(DialogModel, InputToDisabledOrHiddenControlsIsRefused) {
  Recorder d;
  EXPECT_FALSE(d.userClicked(kApply));  // created disabled
  d.enableItem(kApply, true);
  EXPECT_TRUE(d.userClicked(kApply));
  d.showItem(kEdit, false);
  EXPECT_FALSE(d.userTyped(kEdit, "5"));
  EXPECT_FALSE(d.userClicked(999));
  // The label is refused because its template has no kNotify style.
  EXPECT_FALSE(d.userClicked(kLabel));  // labels click only with kNotify
  EXPECT_EQ(d.events, (std::vector<Event>{{kApply, Notify::Clicked}}));
}

TEST(DialogModel, CheckBoxesFlipAndRadioButtonsKeepTheirGroupExclusive) {
  Recorder d;
  d.userClicked(kCheck);
  EXPECT_EQ(d.itemChecked(kCheck), 1);
  d.userClicked(kCheck);
  EXPECT_EQ(d.itemChecked(kCheck), 0);

  d.checkItem(kRadioC, 1);
  d.userClicked(kRadioA);
  d.userClicked(kRadioB);
  EXPECT_EQ(d.itemChecked(kRadioA), 0);
  EXPECT_EQ(d.itemChecked(kRadioB), 1);
  EXPECT_EQ(d.itemChecked(kRadioC), 1);  // another group
  // checkRadioButton checks the given button within the range and clears the others in it.
  d.checkRadioButton(kRadioA, kRadioB, kRadioA);
  EXPECT_EQ(d.itemChecked(kRadioB), 0);
  EXPECT_EQ(radioGroupOf(d.dialogTemplate(), kRadioB), (std::vector<int>{kRadioA, kRadioB}));
}

TEST(DialogModel, TrackbarsKeepWithinTheirRangeAndUpDownsWriteTheirBuddy) {
  Recorder d;
  d.setRange(kTrack, 80, 120);
  // The range 80..120 pulls the position 0 up to 80. Likewise 150 becomes 120, and the user's drag
  // to 10 is delivered as 80.
  EXPECT_EQ(d.pos(kTrack), 80);  // 0 moved into the new range
  d.setPos(kTrack, 150);
  EXPECT_EQ(d.pos(kTrack), 120);
  EXPECT_TRUE(d.userTracked(kTrack, 10, TrackAction::Drag));
  EXPECT_TRUE(d.userTracked(kTrack, 95, TrackAction::End));
  EXPECT_EQ(d.tracks, (std::vector<std::pair<TrackAction, int>>{{TrackAction::Drag, 80}, {TrackAction::End, 95}}));

  d.setRange(kSpin, 1, 9999);
  // The step's value lands in the buddy kEdit as text, which reports EditChange like any other
  // text change.
  d.userTracked(kSpin, 12, TrackAction::Step);
  EXPECT_EQ(d.itemText(kEdit), "12");
  EXPECT_EQ(d.events.back(), (Event{kEdit, Notify::EditChange}));
}

TEST(DialogModel, FocusMovesReportLosingAndGetting) {
  Recorder d;
  d.focusMovedTo(kEdit);
  // Moving focus away still gives kEdit its KillFocus, even though the check box reports no
  // SetFocus.
  d.focusMovedTo(kCheck);  // check boxes do not report focus
  d.setFocus(kCombo);
  EXPECT_EQ(d.events, (std::vector<Event>{{kEdit, Notify::SetFocus}, {kEdit, Notify::KillFocus},
                                          {kCombo, Notify::SetFocus}}));
  EXPECT_EQ(d.focus(), kCombo);
}

TEST(DialogModel, CloseEscapeAndEnterEndTheDialogByDefault) {
  {
    Recorder d;
    d.closeRequested();
    EXPECT_TRUE(d.ended());
    EXPECT_EQ(d.result(), kIdCancel);
  }
  {
    Recorder d;
    // The template has no default button, so Enter falls back to kIdOk.
    d.enterPressed();  // no default button: the OK command
    EXPECT_EQ(d.result(), kIdOk);
  }
  {
    Recorder d;
    d.escapePressed();
    EXPECT_EQ(d.events, (std::vector<Event>{{kIdCancel, Notify::Clicked}}));
  }
}

using testing::RootTest;

TEST_F(RootTest, TheHostSeesEveryChangeAndTheWindowIsFoundByTitle) {
  ScriptedHost host;
  Recorder d;
  host.open(d);
  // The dialog-unit rect 10,10,50,12 becomes these pixels through the host's base units.
  EXPECT_EQ(d.control(kEdit)->rect, (Rect{15, 16, 75, 20}));  // template units with the host's base units
  host.clearRecords();
  d.setItemText(kLabel, "new");
  // Setting the same text twice reports a change only once.
  d.setItemText(kLabel, "new");  // unchanged: nothing to show
  d.enableItem(kApply, true);
  d.addString(kCombo, "a");
  d.setCurSel(kCombo, 0);
  EXPECT_EQ(host.changes(), (std::vector<std::pair<int, Change>>{
                                {kLabel, Change::Text}, {kApply, Change::Enabled}, {kCombo, Change::Items},
                                {kCombo, Change::Selection}}));

  // "sample" finds the dialog captioned "Sample", so the title lookup here ignores case.
  auto found = findWindow("#32770", "sample");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, d.windowId());
  d.setTitle("Renamed");
  EXPECT_TRUE(findWindow(std::nullopt, "Renamed"));
  host.close(d);
  // Once closed, the window is no longer found by its title.
  EXPECT_FALSE(findWindow(std::nullopt, "Renamed"));
}

}  // namespace
}  // namespace q7310::ui
