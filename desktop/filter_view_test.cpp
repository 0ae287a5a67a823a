// The filter options page: defaults and their keys, loading, enabling rules,
// presets, the number fields and the wizard steps.
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QtTest>
#include <memory>

#include "desktop/CFilterView.h"
#include "desktop/CQdButton.h"
#include "desktop/CQdComboBox.h"
#include "desktop/CQdEdit.h"
#include "desktop/CQdRadioButton.h"
#include "desktop/CStowlineDoc.h"
#include "desktop/ControlId.h"
#include "desktop/DesktopTestSupport.h"
#include "desktop/PageClock.h"
#include "platform/ProfileFile.h"

using namespace stowline;
using namespace stowline::test;

namespace {

// Fixed moment returned by PageClock in every test, so the date fields' defaults can be compared
// with its seconds since the epoch.
const QDateTime kNow(QDate(2026, 5, 6), QTime(7, 8, 9));

// Builds one filter page on a fresh document in a scratch home. Members are built in the order
// declared, so home exists before doc asks for its folder, and page is destroyed first, before the
// document it points to.
struct Fixture {
  explicit Fixture(bool wizard = false) : doc(home.AppFolderStd(), wizard) {
    doc.SetFrame(&frame);
    page = std::make_unique<CFilterView>(&doc);
    doc.AddView(page.get());
    // Initial update runs last, after the frame is set and the page is registered as a view of the
    // document.
    page->OnInitialUpdate();
  }
  // Finds a control by its numeric id. A missing control stops the whole run through qFatal, so a
  // test never goes on to dereference null.
  template <class T = QWidget>
  T* Control(int id) const {
    T* control = FindControl<T>(page.get(), id);
    if (control == nullptr) qFatal("control %d missing", id);
    return control;
  }
  // Profile file of configuration "1". SaveConfiguration writes its Settings keys there, and
  // LoadConfiguration reads them back.
  std::string Path() const { return doc.ConfigurationPath("1").toStdString(); }
  // The "<missing>" marker lets a test tell an absent key from a key stored as an empty string.
  QString Stored(const char* key) const {
    auto value = ProfileFile::Read(Path(), "Settings", key);
    return value ? QString::fromStdString(*value) : QStringLiteral("<missing>");
  }

  ScratchHome home;
  ScriptedPrompts prompts;
  RecordingFrame frame;
  CStowlineDoc doc;
  std::unique_ptr<CFilterView> page;
};

}  // namespace

class FilterViewTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    // Every test sees the same clock. cleanup hands back nullptr so the fixed time does not leak
    // past the test.
    PageClock::SetForTesting([] { return kNow; });
  }
  void cleanup() { PageClock::SetForTesting(nullptr); }

  void defaultsAreSavedInTheConfigurationForms() {
    Fixture f;
    QVERIFY(!f.doc.SaveConfiguration("1", "Name", false).isEmpty());
    // Both date fields default to the clock's current time, stored as epoch seconds.
    QString now = QString::number(kNow.toSecsSinceEpoch());
    // Tri-state boxes store 2 for partially checked, 1 for checked and 0 for clear, as the load
    // test reads back.
    const std::pair<const char*, QString> expected[] = {
        {"1055", ""},  {"1050", ""},  {"1090", "0"}, {"1045", "0"}, {"1059", "1"},
        {"1058", "0"}, {"1031", "0"}, {"1032", now}, {"1038", "0"}, {"1039", now},
        {"1075", "0"}, {"1076", "0"}, {"1071", "0"}, {"1072", "0"}, {"1048", "3"},
        {"1067", "0"}, {"1068", "0"}, {"1060", "0"}, {"1061", "0"}, {"1085", "0"},
        {"1033", "2"}, {"1054", "2"}, {"1079", "2"}, {"1041", "2"}, {"1087", "2"}};
    for (const auto& [key, value] : expected) QCOMPARE(f.Stored(key), value);
    // Spin controls, labels and group boxes are not stored.
    for (const char* key : {"1077", "1073", "1069", "1062", "1056", "1051", "1070", "1047", "1084", "1034"})
      QCOMPARE(f.Stored(key), QStringLiteral("<missing>"));
    // A successful save leaves the document unmodified.
    QVERIFY(!f.doc.IsModified());
  }

  void loadPutsValuesBack() {
    Fixture f;
    // The file must exist before single keys are written into it.
    QVERIFY(ProfileFile::Ensure(f.Path()));
    // Stored as epoch seconds, and read back below both as seconds and as display text.
    qint64 after = QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58)).toSecsSinceEpoch();
    for (auto [key, value] : std::initializer_list<std::pair<const char*, std::string>>{
             {"1055", "*.txt;*.md"}, {"1050", ""}, {"1045", "1"}, {"1059", "0"},
             {"1031", "1"}, {"1032", std::to_string(after)}, {"1075", "1"}, {"1076", "12345"},
             {"1048", "7"}, {"1085", ""}, {"1033", "1"}, {"1054", "0"}, {"1079", "2"}})
      QVERIFY(ProfileFile::Write(f.Path(), "Settings", key, value));
    // Text is put into the exclude field first. The check below then proves that an empty stored
    // value clears the field, instead of leaving the old text there.
    f.page->findChild<CQdComboBox*>(QStringLiteral("c1050"))->setEditText(QStringLiteral("old"));
    QVERIFY(f.doc.LoadConfiguration("1"));
    QCOMPARE(f.Control<CQdComboBox>(1055)->currentText(), QStringLiteral("*.txt;*.md"));
    QCOMPARE(f.Control<CQdComboBox>(1050)->currentText(), QString());  // empty value empties
    QVERIFY(f.Control<CQdRadioButton>(1045)->isChecked());
    QVERIFY(!f.Control<CQdRadioButton>(1059)->isChecked());
    QVERIFY(f.Control<CQdButton>(1031)->isChecked());
    QCOMPARE(f.Control<QDateTimeEdit>(1032)->dateTime().toSecsSinceEpoch(), after);
    QCOMPARE(f.Control<QDateTimeEdit>(1032)->text(), QStringLiteral("2024-02-29 23:59:58"));
    QCOMPARE(f.Control<CQdEdit>(1076)->text(), QStringLiteral("12345"));
    QCOMPARE(f.Control<QSpinBox>(1077)->value(), 12345);
    // Stored index 7 picks the eighth entry of the age unit list, which is years.
    QCOMPARE(f.Control<CQdComboBox>(1048)->currentText(), QStringLiteral("years"));
    QCOMPARE(f.Control<CQdComboBox>(1085)->currentIndex(), 0);  // empty keeps the default
    QCOMPARE(f.Control<CQdButton>(1033)->checkState(), Qt::Checked);
    QCOMPARE(f.Control<CQdButton>(1054)->checkState(), Qt::Unchecked);
    QCOMPARE(f.Control<CQdButton>(1079)->checkState(), Qt::PartiallyChecked);
    // Key 1041 was not written, so it keeps its partially checked default.
    QCOMPARE(f.Control<CQdButton>(1041)->checkState(), Qt::PartiallyChecked);  // missing
    // The checks stored as 1 (1031 and 1075) enable their values and unit. Key 1067 was not
    // written, so 1068 stays disabled.
    QVERIFY(f.Control(1032)->isEnabled());
    QVERIFY(f.Control(1076)->isEnabled());
    QVERIFY(f.Control(1048)->isEnabled());
    QVERIFY(!f.Control(1068)->isEnabled());
    // Loading does not count as a change.
    QVERIFY(!f.doc.IsModified());
  }

  // Each row pairs a check box with the field it enables and, where there is one, its unit list.
  void checksEnableTheirValues_data() {
    QTest::addColumn<int>("check");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("unit");  // 0: no unit list
    QTest::newRow("after") << 1031 << 1032 << 0;
    QTest::newRow("before") << 1038 << 1039 << 0;
    QTest::newRow("older than") << 1075 << 1076 << 1048;
    QTest::newRow("newer than") << 1071 << 1072 << 1048;
    QTest::newRow("more than") << 1067 << 1068 << 1085;
    QTest::newRow("less than") << 1060 << 1061 << 1085;
  }
  void checksEnableTheirValues() {
    QFETCH(int, check);
    QFETCH(int, value);
    QFETCH(int, unit);
    Fixture f;
    QVERIFY(!f.Control(value)->isEnabled());
    if (unit != 0) QVERIFY(!f.Control(unit)->isEnabled());
    f.Control<CQdButton>(check)->click();
    // A click on a check box is a user change.
    QVERIFY(f.doc.IsModified());
    QVERIFY(f.Control(value)->isEnabled());
    if (unit != 0) QVERIFY(f.Control(unit)->isEnabled());
    // Only the chosen check's field opens. The other five value fields stay disabled.
    for (int other : {1032, 1039, 1076, 1072, 1068, 1061})
      if (other != value) QVERIFY(!f.Control(other)->isEnabled());
    // These controls are enabled whatever check is set.
    for (int always : {1045, 1059, 1058, 1033, 1087}) QVERIFY(f.Control(always)->isEnabled());
  }

  void uncheckedNumberIsKeptAndSaved() {
    Fixture f;
    f.Control<CQdButton>(1075)->click();
    auto* spin = f.Control<QSpinBox>(1077);
    // Two steps up from the default 0 show as 2 in the linked edit, so the spin box and the edit
    // stay in step.
    QTest::keyClick(spin, Qt::Key_Up);
    QTest::keyClick(spin, Qt::Key_Up);
    QCOMPARE(f.Control<CQdEdit>(1076)->text(), QStringLiteral("2"));
    // Typing keeps to plain digits within the range.
    auto* number = f.Control<CQdEdit>(1076);
    number->selectAll();
    // The comma and the letter are dropped. After 123456 the 7 is refused, because 1234567 would
    // exceed the maximum of 999999.
    QTest::keyClicks(number, QStringLiteral("1,2a34567"));
    QCOMPARE(number->text(), QStringLiteral("123456"));
    number->selectAll();
    QTest::keyClicks(number, QStringLiteral("999999"));
    QCOMPARE(number->text(), QStringLiteral("999999"));
    QTest::keyClick(spin, Qt::Key_Up);  // stays at the maximum
    QCOMPARE(number->text(), QStringLiteral("999999"));
    // Unchecking disables the field but keeps its number, which is still saved below.
    f.Control<CQdButton>(1075)->click();
    QVERIFY(!f.Control(1076)->isEnabled());
    QVERIFY(!f.doc.SaveConfiguration("1", "Name", false).isEmpty());
    // Plain digits, no thousands separator.
    QCOMPARE(f.Stored("1076"), QStringLiteral("999999"));
    QCOMPARE(f.Stored("1075"), QStringLiteral("0"));
  }

  void presetsAreOfferedInOrderAndChoosingOneIsAChange_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QStringList>("presets");
    QTest::newRow("include") << 1055 << CFilterView::IncludePresets();
    QTest::newRow("exclude") << 1050 << CFilterView::ExcludePresets();
  }
  void presetsAreOfferedInOrderAndChoosingOneIsAChange() {
    QFETCH(int, id);
    QFETCH(QStringList, presets);
    Fixture f;
    auto* combo = f.Control<CQdComboBox>(id);
    QVERIFY(combo->isEditable());
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items.append(combo->itemText(i));
    QCOMPARE(items, presets);
    // At the start no preset is chosen: the list is filled but the edit text is empty, and the
    // document is unmodified.
    QCOMPARE(combo->currentText(), QString());
    QVERIFY(!f.doc.IsModified());
    // Picking the last preset is a user change. The chosen text becomes the stored value of the
    // key.
    combo->setCurrentIndex(presets.size() - 1);
    QVERIFY(f.doc.IsModified());
    QVERIFY(!f.doc.SaveConfiguration("1", "Name", false).isEmpty());
    // The key is the control id written as decimal text.
    QCOMPARE(f.Stored(QByteArray::number(id).constData()), presets.last());
  }

  void presetTextsAreExact() {
    QCOMPARE(CFilterView::IncludePresets(),
             QStringList({"*.htm?;*.jpg;*.gif;*.xml;*.png;*.js;*.css;*.htaccess;*.php;*.bak;*.cfg;*.txt",
                          "*.bmp;*.jpg;*.gif;*.png;*.svg;*.xcf", "*.mp3;*.wma;*.wav",
                          "*.avi;*.mpg;*.wmv;*.xvid;*.divx", "*.doc?;*.xls?;*.ppt?;*.txt;*.pdf;*.htm?",
                          "*.vsd;*.dwg"}));
    // Adjacent literals join, so the split "*.embed." and "manifest" form one entry.
    QCOMPARE(CFilterView::ExcludePresets(),
             QStringList({"*.zip;*.rar;*.tmp;*.bak",
                          "*.ncb;*.scc;*.suo;*.vssscc;*.aps;*.vspscc;*.dep;BuildLog.htm;*.idb;*.embed."
                          "manifest;*.intermediate.manifest;*.obj;*.pch;*.pdb;*.res;*.ilk;*.log;*.zip;"
                          "*.rar;*.bsc;*.sbr"}));
  }

  void unitsAndAttributes() {
    Fixture f;
    QStringList ages, sizes;
    for (int i = 0; i < f.Control<CQdComboBox>(1048)->count(); ++i)
      ages.append(f.Control<CQdComboBox>(1048)->itemText(i));
    for (int i = 0; i < f.Control<CQdComboBox>(1085)->count(); ++i)
      sizes.append(f.Control<CQdComboBox>(1085)->itemText(i));
    QCOMPARE(ages, QStringList({"seconds", "minutes", "hours", "days", "weeks", "months", "quarters",
                                "years"}));
    QCOMPARE(sizes, QStringList({"Bytes", "Kilobytes", "Megabytes", "Gigabytes"}));
    // A click on an attribute box goes through clear, checked and indeterminate.
    auto* archive = f.Control<CQdButton>(1033);
    // Attribute boxes start partially checked. One click moves the box to checked, which is stored
    // as 1.
    QCOMPARE(archive->checkState(), Qt::PartiallyChecked);
    archive->click();
    QCOMPARE(archive->checkState(), Qt::Checked);
    QVERIFY(f.doc.IsModified());
    QVERIFY(!f.doc.SaveConfiguration("1", "Name", false).isEmpty());
    QCOMPARE(f.Stored("1033"), QStringLiteral("1"));
    // Control 1090 exists but stays hidden inside the page.
    QVERIFY(!f.Control(1090)->isVisibleTo(f.page.get()));
    QCOMPARE(f.Control<QDateTimeEdit>(1039)->displayFormat(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  }

  // Steps 0 and 8 hide the whole page. Steps 4 to 7 each show one group.
  void wizardStepsShowOneGroup_data() {
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("group");  // 0: the page is hidden
    QTest::newRow("home") << 0 << 0;
    QTest::newRow("name") << 4 << 1070;
    QTest::newRow("date") << 5 << 1047;
    QTest::newRow("size") << 6 << 1084;
    QTest::newRow("attributes") << 7 << 1034;
    QTest::newRow("backup type") << 8 << 0;
  }
  void wizardStepsShowOneGroup() {
    QFETCH(int, step);
    QFETCH(int, group);
    Fixture f(/*wizard*/ true);
    // The page is shown first, because isVisible stays false for a child of a page that was never
    // shown.
    f.page->show();
    f.doc.wizardStep = step;
    // The step is set on the document before the hint, so views read the new step when they
    // update.
    f.doc.UpdateAllViews(HintWizardStep);
    QCOMPARE(f.page->isVisible(), group != 0);
    if (group == 0) return;
    // Only the group of this step is visible.
    for (int id : {1070, 1047, 1084, 1034}) QCOMPARE(f.Control(id)->isVisible(), id == group);
  }
};

QTEST_MAIN(FilterViewTest)
#include "filter_view_test.moc"
