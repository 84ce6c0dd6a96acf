// What the windows draw of Thai text with marks above and below the line: every text-bearing
// widget of the main window, the connection dialog and the checklist forms shows its text with
// the widget's own font, and the ink it draws is there, whole (as tall as the same text drawn
// with nothing around it) and inside the widget's contents. Run at several scale factors
// (QT_SCALE_FACTOR) by CTest.
#include "app/Application.h"
#include "checklists/FormSession.h"
#include "checklists/TSpecial_pp_edit_2_f.h"
#include "checklists/TSpecial_pp_edit_3_f.h"
#include "checklists/TSpecial_pp_edit_4_f.h"
#include "checklists/TSpecial_pp_edit_5_f.h"
#include "checklists/TSpecial_pp_edit_f.h"
#include "settings/TConnecting_F.h"
#include "support/StartFixture.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

namespace {

const QStringList Texts = {QStringLiteral("พยาบาลสมศรี มีสุข"), QStringLiteral("ผู้สูงอายุ"),
                           QStringLiteral("ปู่"), QStringLiteral("ฤดี")};

QImage grabbed(QWidget* widget, const QRect& area)
{
    return widget->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
}

// The box around the pixels that differ between two pictures of the same size.
QRect differing(const QImage& a, const QImage& b)
{
    QRect box;
    for (int y = 0; y < a.height(); ++y) {
        const auto* lineA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lineB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (lineA[x] != lineB[x])
                box |= QRect(x, y, 1, 1);
    }
    return box;
}

// The ink of the text drawn with the font and nothing around it, in device pixels.
QRect freeInk(const QString& text, const QFont& font, qreal ratio)
{
    const QFontMetrics metrics(font);
    const int room = 3 * metrics.height();
    QImage image(QSize(metrics.horizontalAdvance(text) + 2 * room, 3 * room) * ratio,
                 QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    const QImage blank = image;
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(room, room + metrics.ascent()), text);
    painter.end();
    return differing(image, blank);
}

// One widget's text: set, drawn, and its ink compared with the free drawing. `area` is the
// part of the widget the text belongs in (its contents), in the widget's coordinates.
QString checkText(QWidget* widget, const QRect& area, const QString& text,
                  const std::function<void(const QString&)>& setText)
{
    setText(QString());
    const QImage without = grabbed(widget, widget->rect());
    setText(text);
    const QImage with = grabbed(widget, widget->rect());
    const qreal ratio = with.devicePixelRatio();
    const QRect ink = differing(with, without);
    const QString name = QStringLiteral("%1 %2 \"%3\": ")
                             .arg(QString::fromLatin1(widget->metaObject()->className()),
                                  widget->objectName(), text);
    if (ink.isEmpty())
        return name + QStringLiteral("no ink (line %1, text bounds %2)")
                          .arg(widget->fontMetrics().height())
                          .arg(widget->fontMetrics().boundingRect(text).height());
    const QRect inside =
        QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio).toAlignedRect();
    const auto box = [](const QRect& r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    if (!inside.contains(ink))
        return name + QStringLiteral("ink %1 outside %2").arg(box(ink), box(inside));
    const QRect whole = freeInk(text, widget->font(), ratio);
    if (ink.height() + 1 < whole.height())
        return name + QStringLiteral("ink %1 cut, whole it is %2 (line %3, text bounds %4)")
                          .arg(box(ink), box(whole))
                          .arg(widget->fontMetrics().height())
                          .arg(widget->fontMetrics().boundingRect(text).height());
    return QString();
}

// A tab wholly in view: not scrolled away, nor under the bar's scroll buttons.
bool tabShown(QTabBar* tabs, int index)
{
    const QRect tab = tabs->tabRect(index);
    if (!tabs->rect().contains(tab))
        return false;
    for (QWidget* child : tabs->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isVisible() && child->geometry().intersects(tab))
            return false;
    return true;
}

// Every text-bearing widget shown in the window, each with every text.
QStringList checkWindow(QWidget* window)
{
    QStringList failures;
    const auto check = [&](QWidget* widget, const QRect& area,
                           const std::function<void(const QString&)>& setText) {
        for (const QString& text : Texts) {
            // A text wider than the widget shows only in part, by design.
            if (widget->fontMetrics().horizontalAdvance(text) > area.width())
                continue;
            const QString failure = checkText(widget, area, text, setText);
            if (!failure.isEmpty())
                failures << failure;
        }
    };
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window) || widget->width() <= 0 || widget->height() <= 0)
            continue;
        // A password box shows dots, a number or date box its value.
        if (auto* edit = qobject_cast<QLineEdit*>(widget);
            edit && edit->echoMode() == QLineEdit::Normal &&
            !qobject_cast<QAbstractSpinBox*>(edit->parentWidget())) {
            const QMargins margins = edit->textMargins();
            check(edit, edit->contentsRect().marginsRemoved(margins),
                  [edit](const QString& t) { edit->setText(t); });
        } else if (auto* box = qobject_cast<QComboBox*>(widget); box && !box->isEditable()) {
            QStyleOptionComboBox option;
            option.initFrom(box);
            const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                             QStyle::SC_ComboBoxEditField, box);
            check(box, field, [box](const QString& t) {
                if (!t.isEmpty() && box->findText(t) < 0)
                    box->addItem(t);
                box->setCurrentIndex(t.isEmpty() ? -1 : box->findText(t));
            });
        } else if (auto* label = qobject_cast<QLabel*>(widget);
                   label && label->pixmap().isNull() && !label->text().isEmpty()) {
            check(label, label->contentsRect(), [label](const QString& t) { label->setText(t); });
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget);
                   button && !button->text().isEmpty()) {
            check(button, button->rect(), [button](const QString& t) { button->setText(t); });
        } else if (auto* group = qobject_cast<QGroupBox*>(widget);
                   group && !group->title().isEmpty()) {
            check(group, group->rect(), [group](const QString& t) { group->setTitle(t); });
        } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
            for (int i = 0; i < tabs->count(); ++i)
                if (tabShown(tabs, i))
                    check(tabs, tabs->tabRect(i),
                          [tabs, i](const QString& t) { tabs->setTabText(i, t); });
        }
    }
    return failures;
}

} // namespace

class TestTextInk : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void mainWindow();
    void connectionDialog();
    void checklistForms_data();
    void checklistForms();
    void gridCells();
    void messageBox();
};

void TestTextInk::initTestCase()
{
    setUpThaiFont(); // as the program does once it has its application object
    qInfo("device pixel ratio %g, font %s", qApp->devicePixelRatio(),
          qUtf8Printable(QApplication::font().family()));
}

void TestTextInk::mainWindow()
{
    StartFixture f;
    QVERIFY(f.startAndWait());
    const QStringList failures = checkWindow(&f.window());
    QVERIFY2(failures.isEmpty(), failures.join('\n').toUtf8().constData());
}

void TestTextInk::connectionDialog()
{
    QTemporaryDir folder;
    RecordingMessages messages;
    TConnecting_F dialog(folder.filePath("settings.ini"), messages, [](const ConnectionValues&) {});
    dialog.FormCreate();
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QStringList failures = checkWindow(&dialog);
    QVERIFY2(failures.isEmpty(), failures.join('\n').toUtf8().constData());
}

void TestTextInk::checklistForms_data()
{
    QTest::addColumn<int>("form");
    for (int i = 1; i <= 5; ++i)
        QTest::addRow("form %d", i) << i;
}

void TestTextInk::checklistForms()
{
    QFETCH(int, form);
    FormSession session;
    std::unique_ptr<ChecklistForm> opened;
    switch (form) {
    case 1:
        opened = session.open<TSpecial_pp_edit_f>();
        break;
    case 2:
        opened = session.open<TSpecial_pp_edit_2_f>();
        break;
    case 3:
        opened = session.open<TSpecial_pp_edit_3_f>();
        break;
    case 4:
        opened = session.open<TSpecial_pp_edit_4_f>();
        break;
    default:
        opened = session.open<TSpecial_pp_edit_5_f>();
        break;
    }
    QVERIFY(QTest::qWaitForWindowExposed(opened.get()));
    const QStringList failures = checkWindow(opened.get());
    QVERIFY2(failures.isEmpty(), failures.join('\n').toUtf8().constData());
}

void TestTextInk::gridCells()
{
    // A grid of the main window, with its font, one cell and one column caption set.
    StartFixture f;
    QVERIFY(f.startAndWait());
    QStringList failures;
    for (QTableView* grid : f.window().findChildren<QTableView*>()) {
        if (!grid->isVisibleTo(&f.window()))
            continue;
        QStandardItemModel model(2, 2);
        QTableView cells;
        cells.setFont(grid->font());
        cells.setModel(&model);
        cells.resize(600, 200);
        cells.setColumnWidth(0, 250);
        cells.verticalHeader()->setDefaultSectionSize(grid->verticalHeader()->defaultSectionSize());
        cells.show();
        QVERIFY(QTest::qWaitForWindowExposed(&cells));
        QWidget* viewport = cells.viewport();
        for (const QString& text : Texts) {
            const QString failure =
                checkText(viewport, cells.visualRect(model.index(0, 0)), text,
                          [&model](const QString& t) { model.setData(model.index(0, 0), t); });
            if (!failure.isEmpty())
                failures << grid->objectName() + " cell: " + failure;
        }
    }
    QVERIFY2(failures.isEmpty(), failures.join('\n').toUtf8().constData());
}

void TestTextInk::messageBox()
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Korvalen"), Texts.first(),
                    QMessageBox::Ok);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const QStringList failures = checkWindow(&box);
    QVERIFY2(failures.isEmpty(), failures.join('\n').toUtf8().constData());
}

QTEST_MAIN(TestTextInk)
#include "TestTextInk.moc"
