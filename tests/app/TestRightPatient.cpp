// Services are recorded for the patient the HIS published, and only for one: without a patient
// nothing can be added, the patient stands in large type above the boxes, and a typed staff or
// service text that names no single row records nothing instead of an earlier choice.
#include "support/ModalHelper.h"
#include "support/StartFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// A Qt Test class: QtTest runs its private slots in the order they are declared, and it runs each
// slot that has a _data partner once per row added there.
class TestRightPatient : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void nothingIsAddedWithoutPatient_data();
    void nothingIsAddedWithoutPatient();
    void patientStandsAboveTheBoxes();
    void typedTextThatNamesNoSingleRowAddsNothing_data();
    void typedTextThatNamesNoSingleRowAddsNothing();
};

void TestRightPatient::cleanup()
{
    // cleanup runs after every test function. It closes modal widgets one at a time until none is
    // active, so a dialog left open by a failed check cannot block the next test.
    while (QWidget* w = QApplication::activeModalWidget())
        w->close();
}

// Each row changes sys_var before start-up. "said" is the whole expected message: its first line
// is the Thai notice and its second the technical detail.
void TestRightPatient::nothingIsAddedWithoutPatient_data()
{
    QTest::addColumn<QString>("change"); // to the published HN
    QTest::addColumn<QString>("said");
    // A missing row, an empty value and a value of blanks all expect this same message.
    const QString none = "ไม่มีผู้ป่วยปัจจุบัน: HOSxP ยังไม่ได้ส่ง HN ของผู้ป่วยที่เลือกไว้มา จึงเพิ่มรายการไม่ได้ "
                         "กรุณาเลือกผู้ป่วยใน HOSxP แล้วเปิดโปรแกรมนี้ใหม่\n"
                         "sys_var \"hn_online_for_pelvo\" holds no HN";
    QTest::newRow("no hn_online_for_pelvo row")
        << "DELETE FROM sys_var WHERE sys_name='hn_online_for_pelvo'" << none;
    QTest::newRow("an empty HN")
        << "UPDATE sys_var SET sys_value='' WHERE sys_name='hn_online_for_pelvo'" << none;
    QTest::newRow("an HN of blanks")
        << "UPDATE sys_var SET sys_value='   ' WHERE sys_name='hn_online_for_pelvo'" << none;
    QTest::newRow("an HN that names no patient")
        << "UPDATE sys_var SET sys_value='000099999' WHERE sys_name='hn_online_for_pelvo'"
        << "HN 000099999 ไม่ใช่ผู้ป่วยในฐานข้อมูล HOSxP (ไม่พบในทะเบียนผู้ป่วย) จึงเพิ่มรายการไม่ได้ "
           "กรุณาเลือกผู้ป่วยใน HOSxP ใหม่ แล้วเปิดโปรแกรมนี้ใหม่\n"
           "No row of patient has hn \"000099999\" (sys_var \"hn_online_for_pelvo\")";
}

void TestRightPatient::nothingIsAddedWithoutPatient()
{
    QFETCH(QString, change);
    QFETCH(QString, said);
    // service_types.sql is loaded so the service box can find the named service. The change runs
    // before start-up so the program reads the altered sys_var.
    StartFixture f;
    f.db.runFile("service_types.sql");
    f.db.exec(change);
    QVERIFY(f.startAndWait());
    // Start-up itself must say nothing; the missing patient is only reported when an add is tried.
    QCOMPARE(f.messages.texts, QStringList());
    auto* service = f.find<QComboBox>("cxLookupComboBox3");
    service->setCurrentIndex(service->findText("ให้สุขศึกษารายบุคคล"));
    QVERIFY(service->currentIndex() >= 0);
    // The timer checks every 10 ms, counting and closing any modal form. A button that opened a
    // form instead of refusing then shows as forms above zero rather than hanging the test.
    int forms = 0;
    QTimer closer;
    connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            ++forms;
            modal->close();
        }
    });
    closer.start(10);
    // There are six add buttons, and each must refuse on its own. The message list must therefore
    // hold six copies of said.
    const char* const buttons[] = {"cxButton5",  "cxButton4",  "cxButton7",
                                   "cxButton11", "cxButton17", "cxButton12"};
    for (const char* name : buttons)
        QTest::mouseClick(f.find<QPushButton>(name), Qt::LeftButton);
    closer.stop();
    QCOMPARE(forms, 0);
    QCOMPARE(f.messages.texts, QStringList(std::size(buttons), said));
    // A change count of zero means nothing is queued to be saved.
    QCOMPARE(f.window().serviceList().pp_special_cds.changeCount(), 0);
    // The boxes keep what was chosen; the notice stands where the patient would.
    QCOMPARE(service->currentText(), QString("ให้สุขศึกษารายบุคคล"));
    auto* line = f.find<QLabel>("patientLine");
    QVERIFY(line);
    // section('\n', 0, 0) keeps the text before the first newline, so the label must show only the
    // Thai notice, without the technical line.
    QCOMPARE(line->text(), said.section('\n', 0, 0));
}

void TestRightPatient::patientStandsAboveTheBoxes()
{
    StartFixture f;
    QVERIFY(f.startAndWait());
    auto* line = f.find<QLabel>("patientLine");
    QVERIFY2(line, "no patient line");
    // The label joins HN and name with three spaces, while the status panel uses " : ".
    QCOMPARE(line->text(), QString("HN 000012345   นางบุญมี ศรีสุข"));
    QVERIFY(line->isVisible());
    QVERIFY(line->font().bold());
    QVERIFY(line->font().pixelSize() > f.find<QComboBox>("cxLookupComboBox1")->font().pixelSize());
    auto* staff = f.find<QComboBox>("cxLookupComboBox1");
    // Both points are mapped into window coordinates, so the label's bottom edge and the staff
    // box's top edge can be compared even if the widgets have different parents.
    const int lineBottom = line->mapTo(&f.window(), QPoint(0, line->height())).y();
    QVERIFY(lineBottom <= staff->mapTo(&f.window(), QPoint(0, 0)).y());
    // The status bar's panel stays as it was.
    QCOMPARE(f.window().panelText(7), QString("000012345 : นางบุญมี ศรีสุข"));
}

void TestRightPatient::typedTextThatNamesNoSingleRowAddsNothing_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    // Example: in the "service: its code" row, said is empty and type is 902, so one row must be
    // added with pp_special_type_id 902.
    QTest::addColumn<QString>("said"); // empty: one row is added
    QTest::addColumn<int>("type");     // of the row added
    QTest::newRow("service: no row at all") << "cxLookupComboBox3"
                                            << "xyz-no-such"
                                            << "invalid  การให้บริการ  !" << 0;
    QTest::newRow("service: part of two names") << "cxLookupComboBox3"
                                                << "ให้"
                                                << "invalid  การให้บริการ  !" << 0;
    QTest::newRow("service: its code") << "cxLookupComboBox3"
                                       << "z902"
                                       << "" << 902;
    // The test body adds doctor 0004 under this name, so the typed text matches more than one
    // staff row.
    QTest::newRow("staff: a name two share") << "cxLookupComboBox1"
                                             << "พยาบาลสมศรี มีสุข"
                                             << "invalid เจ้าหน้าที่ !" << 0;
    QTest::newRow("staff: no row at all") << "cxLookupComboBox1"
                                          << "xyz-no-such"
                                          << "invalid เจ้าหน้าที่ !" << 0;
}

void TestRightPatient::typedTextThatNamesNoSingleRowAddsNothing()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, said);
    QFETCH(int, type);
    StartFixture f;
    f.db.exec("INSERT INTO doctor (code, name, active) VALUES ('0004', 'พยาบาลสมศรี มีสุข', 'Y')");
    // After this rename, typing "z902" can only match through the code, not through the name.
    f.db.exec("UPDATE pp_special_type SET pp_special_type_name='ให้สุขศึกษา' WHERE "
              "pp_special_type_id=902"); // the code Z902 is not part of the name
    QVERIFY(f.startAndWait());
    auto* service = f.find<QComboBox>("cxLookupComboBox3");
    // Choosing a different service first means a lookup that fell back to this earlier choice
    // would add it, and the empty change count would catch that.
    service->setCurrentIndex(service->findText("ให้คำปรึกษาเลิกบุหรี่")); // the earlier choice
    auto* typedBox = f.find<QComboBox>(qPrintable(box));
    typedBox->setFocus();
    // selectAll followed by insert replaces the editor text the way typing would, without setting
    // a current index from the typed text.
    typedBox->lineEdit()->selectAll();
    typedBox->lineEdit()->insert(typed);
    QTest::mouseClick(f.find<QPushButton>("cxButton5"), Qt::LeftButton);
    const ClientDataSet& list = f.window().serviceList().pp_special_cds;
    if (said.isEmpty()) {
        QCOMPARE(f.messages.texts, QStringList());
        QCOMPARE(list.changeCount(), 1);
        const Change added = list.changeLog().changes.constFirst();
        QCOMPARE(added.current.value(list.fieldIndex("pp_special_type_id")).toInt(), type);
        // The staff box is not touched in service rows, so the doctor stays 0001 from start-up.
        QCOMPARE(added.current.value(list.fieldIndex("doctor")).toString(), QString("0001"));
    } else {
        QCOMPARE(f.messages.texts, QStringList{said});
        QCOMPARE(list.changeCount(), 0);
        // The refused text stays in the box so the user can correct it.
        QCOMPARE(typedBox->currentText(), typed);
    }
}

// QTEST_MAIN supplies main with a QApplication. The .moc include is needed because the Q_OBJECT
// class is defined in this .cpp file.
QTEST_MAIN(TestRightPatient)
#include "TestRightPatient.moc"
