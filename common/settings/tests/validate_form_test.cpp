/*
 * Tests ValidateDevModeForm against a spooler set up inside a temporary root, plus one round trip
 * of the printer data value. Each test adds and opens the same printer in SetUp, calls the
 * validator on a settings record built by defaultSettings, then checks the resolved row and form,
 * how the record was rewritten, which forms the printer's form database holds, and what the debug
 * log recorded. The printer's default record is consulted only when the record's own form cannot
 * be resolved.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "common/debug_log.h"
#include "common/settings/form_table.h"
#include "common/settings/validate_form.h"
#include "platform/os/paths.h"
#include "platform/spooler/forms.h"
#include "platform/spooler/printer_values.h"
#include "testing/temp_root.h"

namespace q7310::settings {
namespace {

// SetUp turns on the debug log before anything runs, so log_ writes into q7310ui.log under the
// temporary root, then registers the printer and opens it with full access; TearDown closes the
// handle.
class ValidateDevModeFormTest : public testing::RootTest {
 protected:
  void SetUp() override {
    root_.enableDebugLog();
    ASSERT_TRUE(spooler::addPrinter({"DPX-Q7310", "Q7310_001:", "Veltrano DPX-Q7310"}));
    printer_ = spooler::openPrinter("DPX-Q7310", spooler::kPrinterAllAccess);
  }
  void TearDown() override { spooler::closePrinter(printer_); }
  // Counts names that match case-insensitively, so a form registered twice shows up as 2; it calls
  // value() on the enumeration and so expects the enumeration to succeed.
  size_t countForms(std::u16string_view name) {
    size_t n = 0;
    auto forms = spooler::enumForms(printer_);
    for (const auto& f : forms.value()) n += wideEqualsIgnoreCase(f.name, name) ? 1 : 0;
    return n;
  }
  spooler::PrinterHandle printer_ = nullptr;
  DebugLog log_{"q7310ui"};
};

// The record selects its form by name only; the first call registers the package's forms and
// resolves the record to row 1, and the second call must add nothing.
TEST_F(ValidateDevModeFormTest, RegistersTheMissingFormsOnceAndResolvesTheRecord) {
  PrintSettings record = defaultSettings(u"P", SettingsModule::SettingsUi);
  record.dm.dmFields = kDmFormName;
  ResolvedForm out;
  ASSERT_EQ(ValidateDevModeForm(printer_, record, &out, SettingsModule::SettingsUi, &log_), kFormResolved);
  EXPECT_EQ(out.row, 1);
  EXPECT_EQ(std::u16string(out.name), u"4 x 6 in (102 x 152 mm)");
  EXPECT_EQ(out.info.flags, spooler::kFormPrinter);
  EXPECT_EQ(out.info.width, 105000);
  // Resolving by name clears the size, length and width bits, keeps the name bit and sets the
  // paper code to 257.
  EXPECT_EQ(record.dm.dmFields & (kDmPaperSize | kDmPaperLength | kDmPaperWidth), 0u);
  EXPECT_TRUE(record.dm.dmFields & kDmFormName);
  EXPECT_EQ(record.dm.dmPaperSize, 257);
  // Every row of the form table must exist exactly once in the database after the first call.
  for (const auto& row : formTable(SettingsModule::SettingsUi)) EXPECT_EQ(countForms(formName(row)), 1u);
  std::string text = root_.debugLog("q7310ui.log");
  EXPECT_NE(text.find("::         FORM_ADD (6 x 8 in (152 x 203 mm))\n"), std::string::npos);
  // Second time round nothing is added.
  ASSERT_EQ(ValidateDevModeForm(printer_, record, &out, SettingsModule::SettingsUi, &log_), kFormResolved);
  // An unchanged log shows that the second call wrote no FORM_ADD line, so no form was registered
  // twice.
  EXPECT_EQ(root_.debugLog("q7310ui.log"), text);
}

// Width 1561 and length 2061 with code 0 resolve to row 3 and write that row's form name into the
// record; code 256 on its own resolves to row 0 and fills in the width 537.
TEST_F(ValidateDevModeFormTest, ResolvesByDimensionsAndCode) {
  PrintSettings record = defaultSettings(u"P", SettingsModule::GraphicsDriver);
  record.dm.dmFields = kDmPaperLength | kDmPaperWidth;
  record.dm.dmPaperSize = 0;
  record.dm.dmPaperWidth = 1561;
  record.dm.dmPaperLength = 2061;
  ResolvedForm out;
  // A null log pointer is accepted.
  ASSERT_EQ(ValidateDevModeForm(printer_, record, &out, SettingsModule::GraphicsDriver, nullptr), kFormResolved);
  EXPECT_EQ(out.row, 3);
  EXPECT_EQ(std::u16string(record.dm.dmFormName), u"6 x 8 in (152 x 203 mm)");
  record.dm.dmFields = kDmPaperSize;
  record.dm.dmPaperSize = 256;
  ASSERT_EQ(ValidateDevModeForm(printer_, record, &out, SettingsModule::GraphicsDriver, nullptr), kFormResolved);
  EXPECT_EQ(out.row, 0);
  EXPECT_EQ(record.dm.dmPaperWidth, 537);
}

// "A4" matches no row; without a printer default the call fails and leaves the record byte for
// byte as it was, and once a default naming 6 x 8 exists the same record resolves to row 3 and
// takes its code 259.
TEST_F(ValidateDevModeFormTest, UnresolvedFormRetriesWithThePrintersDefault) {
  PrintSettings record = defaultSettings(u"P", SettingsModule::SettingsUi);
  record.dm.dmFields = kDmFormName;
  // Clearing the whole name array first makes the later memcmp compare known bytes; the 4 copied
  // bytes are the two UTF-16 units of "A4", and the zeros after them end the string.
  std::memset(record.dm.dmFormName, 0, sizeof record.dm.dmFormName);
  std::memcpy(record.dm.dmFormName, u"A4", 4);
  PrintSettings before = record;
  ResolvedForm out;
  // Without a printer default: unresolved, record unchanged.
  EXPECT_EQ(ValidateDevModeForm(printer_, record, &out, SettingsModule::SettingsUi, &log_), kFormUnresolved);
  EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
  // With one naming 6 x 8: resolved to it.
  PrintSettings printerDefault = defaultSettings(u"P", SettingsModule::SettingsUi);
  printerDefault.dm.dmPaperSize = 259;
  printerDefault.dm.dmPaperWidth = 1561;
  printerDefault.dm.dmPaperLength = 2061;
  // bytesOf turns the record into the raw bytes that setPrinterDefaultDevMode stores.
  auto bytes = bytesOf(printerDefault);
  ASSERT_TRUE(spooler::setPrinterDefaultDevMode(printer_, {bytes.begin(), bytes.end()}));
  ASSERT_EQ(ValidateDevModeForm(printer_, record, &out, SettingsModule::SettingsUi, &log_), kFormResolved);
  EXPECT_EQ(out.row, 3);
  EXPECT_EQ(record.dm.dmPaperSize, 259);
}

TEST_F(ValidateDevModeFormTest, ARowMissingFromTheDatabaseIsUnresolved) {
  // A form database that cannot take the package's forms (its store is
  // damaged: a folder where the file should be): the row is resolved but its
  // form is not in the database, the printer's default is tried the same
  // way, and the record is left as it came.
  const auto store = os::folderPath(os::Folder::System) / "spool" / "forms.txt";
  // Putting a directory where the forms file should be makes every form registration fail.
  std::filesystem::remove(store);
  std::filesystem::create_directories(store);
  PrintSettings record = defaultSettings(u"P", SettingsModule::SettingsUi);
  record.dm.dmFields = kDmFormName;
  const PrintSettings before = record;
  ResolvedForm out;
  // 42 is a marker: the unresolved call must leave out untouched.
  out.row = 42;
  EXPECT_EQ(ValidateDevModeForm(printer_, record, &out, SettingsModule::SettingsUi, &log_), kFormUnresolved);
  EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
  EXPECT_EQ(out.row, 42);
  EXPECT_EQ(countForms(u"4 x 6 in (102 x 152 mm)"), 0u);
  const std::string log = root_.debugLog("q7310ui.log");
  EXPECT_NE(log.find(" :: ValidateDevModeForm -> Tornik form not found in database!\n"), std::string::npos) << log;
  // Without a printer there is no database to look in at all.
  EXPECT_EQ(ValidateDevModeForm(nullptr, record, &out, SettingsModule::SettingsUi, &log_), kFormUnresolved);
}

// No value is stored at first, so the read fails; after writing a fresh record with byte 100
// changed, the stored size is 1076 and the record reads back equal, and once PrinterDataSize is
// set to 0 the read fails again, so reading checks the stored size.
TEST_F(ValidateDevModeFormTest, PrinterDataRoundTripsThroughTheValues) {
  EXPECT_FALSE(readPrinterData(printer_).has_value());
  PrinterData record = freshPrinterData();
  record[100] = 0x42;
  ASSERT_TRUE(writePrinterData(printer_, record));
  EXPECT_EQ(spooler::getPrinterDataDword(printer_, "PrinterDataSize"), 1076u);
  EXPECT_EQ(readPrinterData(printer_), record);
  ASSERT_TRUE(spooler::setPrinterDataDword(printer_, "PrinterDataSize", 0));
  EXPECT_FALSE(readPrinterData(printer_).has_value());
}

}  // namespace
}  // namespace q7310::settings
