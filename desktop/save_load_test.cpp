// Every page's values saved through the document's walk give exactly the
// configuration file the engine, the scheduler and slctl read (a fixture),
// and loading that file puts every control back.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QtTest>

#include "desktop/CMainFrame.h"
#include "desktop/CQdDirsTree.h"
#include "desktop/CQdTreeView.h"
#include "desktop/CStowlineDoc.h"
#include "desktop/CStowlineView.h"
#include "desktop/Commands.h"
#include "desktop/ControlId.h"
#include "desktop/DesktopTestSupport.h"

using namespace stowline;
using namespace stowline::test;

namespace {

// The control's value in the file's form.
QString ValueOf(QWidget* w) {
  // Check boxes store 0 for clear, 1 for checked and 2 for the partial state of a tristate box, so
  // one id can carry three states in the file.
  if (auto* c = qobject_cast<QCheckBox*>(w))
    return QString::number(c->checkState() == Qt::Checked ? 1 : c->checkState() == Qt::PartiallyChecked ? 2 : 0);
  if (auto* r = qobject_cast<QRadioButton*>(w)) return QString::number(r->isChecked() ? 1 : 0);
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  // An editable combo box is stored by its text and a fixed one by its position, so the order of a
  // fixed list's entries is part of the file's meaning.
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->isEditable() ? c->currentText() : QString::number(c->currentIndex());
  // Dates are stored as whole seconds since the epoch, so "1797066000" in kValues comes back
  // unchanged only if the control keeps seconds.
  if (auto* d = qobject_cast<QDateTimeEdit*>(w)) return QString::number(d->dateTime().toSecsSinceEpoch());
  if (auto* s = qobject_cast<QSlider*>(w)) return QString::number(s->value());
  // No stored value has this form, so a control of an unhandled kind makes the comparison fail and
  // prints this text.
  return "<not a value control>";
}

// SetValue reverses ValueOf: it takes the file's form of a value and puts it into the control.
void SetValue(QWidget* w, const QString& value) {
  if (auto* c = qobject_cast<QCheckBox*>(w)) {
    // "2" is the partial state, so the box is made tristate before the state is set.
    if (value == "2") c->setTristate(true);
    c->setCheckState(value == "1" ? Qt::Checked : value == "2" ? Qt::PartiallyChecked : Qt::Unchecked);
  } else if (auto* r = qobject_cast<QRadioButton*>(w)) {
    // Only "1" acts: an auto-exclusive radio button is cleared by checking another one in its
    // group, so a "0" is left to the sibling that gets "1".
    if (value == "1") r->setChecked(true);
  } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
    e->setText(value);
  } else if (auto* c = qobject_cast<QComboBox*>(w)) {
    if (c->isEditable()) c->setEditText(value);
    else c->setCurrentIndex(value.toInt());
  } else if (auto* d = qobject_cast<QDateTimeEdit*>(w)) {
    d->setDateTime(QDateTime::fromSecsSinceEpoch(value.toLongLong()));
  } else if (auto* s = qobject_cast<QSlider*>(w)) {
    s->setValue(value.toInt());
  }
}

// Every value a user can set, none of them a default. Paths use @HOME@.
const QList<QPair<int, QString>> kValues = {
    // Backup options
    {1053, "1"}, {1035, "Photos \\YYYY-\\MM-\\DD \\hh\\mm\\ss"}, {1170, "0"},
    {1105, "@HOME@/Sauvegardes d'été"}, {1168, "zoë"}, {1167, "pass wörd;1"},
    {1042, "3"}, {1066, "1"}, {1081, "1797066000"}, {1086, "0"}, {1065, "1"}, {1080, "1"},
    {1010, "0"}, {1022, "1"}, {1023, "1"},
    // Filter options
    {1055, "*.jpg;*.png"}, {1050, "*.tmp"}, {1045, "1"}, {1031, "1"}, {1032, "1796000000"},
    {1038, "1"}, {1039, "1797500000"}, {1075, "1"}, {1076, "12"}, {1071, "1"}, {1072, "3"},
    {1048, "5"}, {1067, "1"}, {1068, "100"}, {1060, "1"}, {1061, "2048"}, {1085, "2"},
    {1033, "1"}, {1054, "0"}, {1079, "2"}, {1041, "1"}, {1087, "0"},
    // Source tree, Backup manager, Restore
    {1083, "0"}, {1098, "Sauvegarde d'été"}, {1192, "@HOME@/Восстановление"},
};

// The keep rules are spin boxes found by object name, not by control id, so kValues does not hold
// them.
const std::pair<const char*, int> kKeepValues[] = {{"fullEvery", 14}, {"keepSets", 5}, {"keepDays", 90}};

// Paths are kept with the placeholder, so the values and the fixture do not depend on where the
// scratch home lies.
QString Expand(QString text, const QString& home) { return text.replace("@HOME@", home); }

}  // namespace

// Drives the main window as a user would, then checks the saved file byte for byte against the
// fixture and checks the reload control by control.
class SaveLoadTest : public QObject {
  Q_OBJECT

 private slots:
  void everyValueSavesAsTheFixtureAndLoadsBack() {
    ScratchHome home;
    ScriptedPrompts prompts;
    const QString h = home.Path();
    // Фото and Docs give the tree folders to mark, with subfolders under them for the Shift click
    // to take in. The other folders make the target and restore paths in kValues name folders that
    // exist.
    for (const char* folder : {"Sauvegardes d'été", "Восстановление", "Фото/2026", "Фото/старые", "Docs/a"})
      QDir().mkpath(h + "/" + folder);
    CStowlineDoc doc(home.AppFolderStd(), false);
    CMainFrame frame(&doc, false);
    doc.NewDocument();
    frame.SendCommand(CmdResetSelection);
    frame.show();
    QVERIFY(!doc.IsModified());

    for (const auto& [id, value] : kValues) {
      QWidget* w = FindControl<QWidget>(&frame, id);
      QVERIFY2(w != nullptr, qPrintable(QString::number(id)));
      SetValue(w, Expand(value, h));
      // Read back at once, so a control that rejects or changes a value fails here with its id,
      // not later as a fixture mismatch.
      QCOMPARE(ValueOf(w), Expand(value, h));
    }
    // The keep rules, saved in a section of their own.
    for (const auto& [name, value] : kKeepValues) {
      auto* box = frame.findChild<QSpinBox*>(name);
      QVERIFY2(box != nullptr, name);
      box->setValue(value);
    }
    // With the box clear: the folder alone ("2") and a folder with all of its
    // subfolders, Shift held ("3").
    CQdDirsTree* tree = frame.TreeView()->Tree();
    for (const auto& [path, modifiers] : {std::pair{h + "/Фото", Qt::NoModifier}, {h + "/Docs", Qt::ShiftModifier}}) {
      QTreeWidgetItem* item = tree->ExpandPath(path.toStdString());
      QVERIFY(item != nullptr);
      tree->scrollToItem(item);
      // The click lands in the middle of the item's mark area; the modifier decides between "2"
      // and "3".
      QTest::mouseClick(tree->viewport(), Qt::LeftButton, modifiers, tree->MarkRect(item).center());
    }
    QVERIFY(doc.IsModified());
    // Control 1099 saves. If the flag stays set, the failure message lists the questions the
    // prompts were asked, because one of them may have stopped the save.
    QTest::mouseClick(FindControl<QAbstractButton>(&frame, 1099), Qt::LeftButton);
    QVERIFY2(!doc.IsModified(), qPrintable(prompts.asked.join("|")));

    QFile saved(doc.ConfigurationPath("1"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The disk the target is on is the machine's own: the fixture stops before it.
    const QByteArray written = saved.readAll();
    // The search string is "[TargetDisk]" in UTF-16: 12 characters at 2 bytes each give 24 bytes,
    // with no terminator. If it is not found, indexOf gives -1 and left(-1) keeps the whole file.
    const QByteArray actual = written.left(written.indexOf(QByteArray(reinterpret_cast<const char*>(u"[TargetDisk]"), 24)));
    QFile fixture(STOWLINE_SOURCE_DIR "/desktop/testdata/saved_configuration.slc");
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    // The first two bytes are skipped as the byte order mark; what remains is counted in UTF-16
    // units, half its byte count.
    QString expected = QString::fromUtf16(reinterpret_cast<const char16_t*>(fixture.readAll().constData() + 2),
                                          (fixture.size() - 2) / 2);
    expected.replace("@HOME@", h);
    // The expected text is encoded again as UTF-16 behind a little-endian byte order mark, so it
    // can be compared with the written bytes directly.
    QByteArray expectedBytes("\xff\xfe", 2);
    expectedBytes.append(reinterpret_cast<const char*>(expected.utf16()), expected.size() * 2);
    if (actual != expectedBytes) {
      // The actual bytes are kept in the temp folder, so they can be compared with the fixture by
      // hand.
      QFile dump(QDir::tempPath() + "/saved_configuration.actual.slc");
      if (dump.open(QIODevice::WriteOnly)) dump.write(actual);
      QFAIL(qPrintable("differs from the fixture; written to " + dump.fileName()));
    }

    // Back to defaults, then the saved file restores every control and mark.
    frame.SendCommand(CmdNew);
    // An empty 1098 shows that CmdNew returned the controls to their defaults before the load.
    QVERIFY(FindControl<QLineEdit>(&frame, 1098)->text().isEmpty());
    QVERIFY(doc.LoadConfiguration("1"));
    QVERIFY(!doc.IsModified());
    // The title comes from the 1098 value set in kValues.
    QCOMPARE(frame.windowTitle(), QString("Sauvegarde d'été - Stowline"));
    for (const auto& [name, value] : kKeepValues) QCOMPARE(frame.findChild<QSpinBox*>(name)->value(), value);
    for (const auto& [id, value] : kValues) {
      // The restore target follows the loaded selection: their common parent.
      const QString expected = id == 1192 ? h : Expand(value, h);
      // The id is added to both sides, so a failure names the control.
      QCOMPARE(ValueOf(FindControl<QWidget>(&frame, id)) + QString(" #%1").arg(id),
               expected + QString(" #%1").arg(id));
    }
    const auto& selection = tree->GetSelection();
    QCOMPARE(selection.size(), size_t(2));
    QCOMPARE(QString::fromStdString(selection.at((h + "/Фото").toStdString())), QString("2"));
    QCOMPARE(QString::fromStdString(selection.at((h + "/Docs").toStdString())), QString("3"));
  }
};

QTEST_MAIN(SaveLoadTest)
#include "save_load_test.moc"
