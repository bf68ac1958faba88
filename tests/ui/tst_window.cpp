// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The whole window as the program shows it: sizes (it grows, and keeps its
// size), menus, shortcuts and
// the About dialog, the Start/Stop button and Return, Reveal, the error
// alert, the export folder line, drops of real drag events, keyboard use
// (Tab order, focus rings, accessible names) and the polish of the layout.
// Dialogs and the sound card are replaced by Norvane::Test::TestPlatform;
// everything else is real, including ffmpeg.

#include "controller/appcontroller.h"
#include "controller/filelistmodel.h"
#include "controller/fileurl.h"
#include "model/l10n.h"
#include "ui/appinfo.h"
#include "ui/appmain.h"
#include "common/testmedia.h"
#include "common/testplatform.h"

#include "controller/loudnessdetails.h"
#include "ui/infotext.h"

#include <QAccessible>
#include <QDir>
#include <QMimeData>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(NorvanePlugin)
Q_IMPORT_QML_PLUGIN(Norvane_ControllerPlugin)

using namespace Norvane;

namespace {

QString text(const char *key)
{
    return L10n::t(QString::fromLatin1(key));
}

QQuickItem *itemProperty(QObject *object, const char *name)
{
    return object ? object->property(name).value<QQuickItem *>() : nullptr;
}

QPoint centreOf(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// The item itself or the first descendant with that object name.
QQuickItem *findNamed(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (QQuickItem *found = findNamed(child, name))
            return found;
    }
    return nullptr;
}

// Whether an item with the keyboard focus shows it: a control's own focus
// frame (visualFocus), or a visible ring of our own.
bool showsFocus(QQuickItem *item)
{
    if (item->metaObject()->indexOfProperty("visualFocus") >= 0 && item->property("visualFocus").toBool())
        return true;
    QQuickItem *ring = findNamed(item, QStringLiteral("focusRing"));
    return ring && ring->isVisible();
}

QString accessibleName(QQuickItem *item)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
    return iface ? iface->text(QAccessible::Name) : QString();
}

QAccessible::Role accessibleRole(QQuickItem *item)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
    return iface ? iface->role() : QAccessible::NoRole;
}

// The first visible item below root whose "text" is the given one.
QQuickItem *findByText(QQuickItem *root, const QString &text)
{
    if (!root)
        return nullptr;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (child->isVisible() && child->property("text").toString() == text
            && child->metaObject()->indexOfSignal("clicked()") >= 0)
            return child;
        if (QQuickItem *found = findByText(child, text))
            return found;
    }
    return nullptr;
}

} // namespace

class TestWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
private:
    void init(bool freshSettings);
private slots:
    void cleanupTestCase();

    void windowGrowsAndKeepsItsSize();
    void rememberedSizeFitsTheScreen();
    void quittingMidRunAsks();
    void aRunDisablesWhatItUsesVisibly();
    void startTakesOnlyWhatIsLeft();
    void menuAndAboutDialog();
    void menusOpenFromTheKeyboard();
    void standardShortcuts();
    void tabReachesEveryControlAndShowsIt();
    void pickersFollowTheArrowKeys();
    void alertTakesTheKeys_data();
    void alertTakesTheKeys();
    void headingsAndButtonsLineUp();
    void donateButtonOnlyWithAnAddress();
    void rowsAnnounceNameStatusAndLoudness();
    void removingTheLastRowIsQuiet();
    void startEnabledRules();
    void returnPressesStart();
    void returnStartsAndStopsARun();
    void revealAfterAFinishedRun();
    void alertAndItsDismissal();
    void focusComesBackAfterTheAlert();
    void lateClickOnStopStartsNothing();
    void rowsAreChosenByClickAndKeys();
    void exportFolderLine();
    void previewButtonFollowsThePreview();
    void dropOfFiles();
    void dropOfSomethingElse();
    void filesFromTheCommandLine();
    void applicationIdentity();
    void detailsFromTheRow();
    void detailsOfAProcessedFileAndSaveReport();
    void detailsOpenAndCloseManyTimes();
    void detailsOfTheLastOfManyRowsAfterASecondRun();
    void returnOnAFailedRowShowsItsLog();

private:
    // The row of the list's given entry.
    QQuickItem *rowAt(int index);
    // Whether the chart draws the series: enough pixels of its colour in
    // the plot.
    int pixelsOfSeries(QObject *series);
    // Every text of the figures shows whole, inside the dialog.
    void checkFiguresWhole(QObject *dialog);
    QUrl makeWav(const QString &name, int seconds);
    void click(QQuickItem *item);
    void dropOn(QQuickItem *target, QMimeData *mime, bool *accepted);

    QTemporaryDir m_dir;
    std::shared_ptr<Norvane::Test::TestPlatform> m_platform;
    std::unique_ptr<AppController> m_app;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    // Listed before the window opens, as from the command line.
    QList<QUrl> m_startupFiles;
    QQuickWindow *m_window = nullptr;
    QQuickItem *m_view = nullptr;
    AppController *m_vm = nullptr;
    QUrl m_wav;
};

void TestWindow::initTestCase()
{
    QVERIFY(m_dir.isValid());
    prepareWindowEnvironment(*QCoreApplication::instance());
    m_wav = makeWav(QStringLiteral("talk.wav"), 1);
    QVERIFY(QFileInfo::exists(m_wav.toLocalFile()));
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("out")));
}

void TestWindow::cleanupTestCase() {}

void TestWindow::init()
{
    init(true);
}

void TestWindow::init(bool freshSettings)
{
    const QString settings = m_dir.filePath(QStringLiteral("settings.ini"));
    if (freshSettings)
        QFile::remove(settings);
    m_platform = std::make_shared<Norvane::Test::TestPlatform>(settings);
    m_app = std::make_unique<AppController>(m_platform, Norvane::Test::testService());
    m_app->files()->add(std::exchange(m_startupFiles, {}));
    m_engine = std::make_unique<QQmlApplicationEngine>();
    prepareEngine(*m_engine);
    m_app->provideTo(*m_engine);
    m_engine->load(QUrl(QStringLiteral("qrc:/Norvane/Main.qml")));
    QCOMPARE(m_engine->rootObjects().size(), 1);
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().constFirst());
    QVERIFY(m_window);
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    m_view = itemProperty(m_window, "contentView");
    QVERIFY(m_view);
    m_vm = m_app.get();
}

void TestWindow::cleanup()
{
    m_engine.reset();
    m_app.reset();
    m_window = nullptr;
    m_view = nullptr;
    m_vm = nullptr;
    m_platform.reset();
}

QUrl TestWindow::makeWav(const QString &name, int seconds)
{
    const QString path = m_dir.filePath(name);
    if (!Test::makeTone(path, seconds, {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")}))
        return {};
    return QUrl::fromLocalFile(path);
}

void TestWindow::click(QQuickItem *item)
{
    QVERIFY(item);
    QVERIFY(item->isVisible());
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centreOf(item));
}

void TestWindow::dropOn(QQuickItem *target, QMimeData *mime, bool *accepted)
{
    const QPoint pos = centreOf(target);
    QDragEnterEvent enter(pos, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_window, &enter);
    QDragMoveEvent move(pos, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_window, &move);
    QDropEvent drop(QPointF(pos), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_window, &drop);
    *accepted = drop.isAccepted();
}

void TestWindow::windowGrowsAndKeepsItsSize()
{
    QQuickItem *content = m_view;
    QQuickItem *menuBar = itemProperty(m_window, "menuBar");
    const QSize smallest(720, 440 + qRound(menuBar->height()));
    // It opens at the size its content was laid out for, which is also the least.
    QCOMPARE(m_window->size(), smallest);
    QCOMPARE(m_window->minimumSize(), smallest);
    QCOMPARE(m_window->maximumSize(), QSize((1 << 24) - 1, (1 << 24) - 1));
    QCOMPARE(content->width(), 720.0);
    QCOMPARE(content->height(), 440.0);
    QCOMPARE(m_window->title(), QStringLiteral("Norvane"));

    QQuickItem *stack = itemProperty(m_view, "stack");
    QCOMPARE(stack->width(), 680.0);
    QCOMPARE(stack->height(), 420.0);
    QCOMPARE(stack->mapToItem(content, QPointF(0, 0)), QPointF(20, 10));
    QQuickItem *files = itemProperty(m_view, "fileColumn");
    QQuickItem *settings = itemProperty(m_view, "settingsArea");
    QCOMPARE(files->parentItem()->width(), 340.0);
    QCOMPARE(settings->width(), 340.0);
    QCOMPARE(itemProperty(m_view, "settingsColumn")->width(), 340.0 - 32);
    QCOMPARE(files->width(), 340.0 - 32);
    QCOMPARE(m_view->property("controlWidth").toDouble(), 220.0);
    QCOMPARE(m_view->property("loudnessLabelWidth").toDouble(), 90.0);
    QQuickItem *listArea = itemProperty(files, "listArea");
    const qreal listHeight = listArea->height();

    // Larger: the file list takes the room, the settings keep their width.
    m_window->resize(1100, 760);
    QTRY_COMPARE(content->width(), 1100.0);
    QTRY_COMPARE(content->height(), 760.0 - menuBar->height());
    QCOMPARE(settings->width(), 340.0);
    QCOMPARE(files->parentItem()->width(), 1100.0 - 40 - 340);
    QVERIFY(listArea->height() >= listHeight + 760 - smallest.height());
    // Wider still: the settings take a little of the room, so that a
    // target's whole name shows in its closed list.
    m_window->resize(1300, 760);
    QTRY_COMPARE(settings->width(), 440.0);
    // The size at closing is the size of the next start.
    m_window->resize(1000, 700);
    QTRY_COMPARE(m_window->size(), QSize(1000, 700));
    m_window->close();
    cleanup();
    init(false);
    // Within the screen's available area, less the window frame.
    const QSize available = m_window->screen()->availableGeometry().size() - QSize(16, 48);
    QCOMPARE(m_window->size(), QSize(1000, 700).boundedTo(available).expandedTo(smallest));
}

// A size remembered at another scale factor, or on a larger screen, comes
// back within the screen's available area; a maximised window comes back
// maximised, and keeps the size it had before for later.
void TestWindow::rememberedSizeFitsTheScreen()
{
    const QSize smallest = m_window->minimumSize();
    const QSize available = m_window->screen()->availableGeometry().size();
    m_window->close();
    cleanup();
    {
        QSettings stored(m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        stored.setValue(AppController::windowSizeKey(), available * 2);
    }
    init(false);
    QVERIFY(m_window->width() <= available.width() && m_window->height() <= available.height());
    QVERIFY(m_window->width() >= smallest.width() && m_window->height() >= smallest.height());

    const QSize normal = m_window->size();
    m_window->showMaximized();
    QTRY_COMPARE(m_window->visibility(), QWindow::Maximized);
    m_window->close();
    QVERIFY(m_vm->isWindowMaximized());
    QCOMPARE(m_vm->windowSize(), normal);
    cleanup();
    init(false);
    QVERIFY(m_vm->isWindowMaximized());
    QTRY_COMPARE(m_window->visibility(), QWindow::Maximized);

    // The rule itself, for sizes no test screen has.
    const QSize least(720, 470);
    QCOMPARE(AppController::fittedWindowSize(QSize(), least, QSize(1600, 1000)), least);
    QCOMPARE(AppController::fittedWindowSize(QSize(1800, 1409), least, QSize(1066, 666)), QSize(1050, 618));
    QCOMPARE(AppController::fittedWindowSize(QSize(1000, 700), least, QSize(1600, 1000)), QSize(1000, 700));
    // A screen smaller than the least size: the least size wins.
    QCOMPARE(AppController::fittedWindowSize(QSize(1000, 700), least, QSize(640, 480)), least);
    QCOMPARE(AppController::fittedWindowSize(QSize(500, 300), least, QSize(1600, 1000)), least);
}

void TestWindow::menuAndAboutDialog()
{
    QObject *action = m_window->property("aboutAction").value<QObject *>();
    QVERIFY(action);
    QCOMPARE(action->property("text").toString(), text("menu_about"));
    QQuickItem *menuBar = itemProperty(m_window, "menuBar");
    QVERIFY(menuBar);
    // File (Add Files…, Save Report…, Quit) and Help (About), as a Linux
    // user expects.
    const auto evaluate = [this](const char *expression) {
        QQmlExpression e(qmlContext(m_window), m_window, QString::fromLatin1(expression));
        return e.evaluate();
    };
    QCOMPARE(evaluate("menuBar.count").toInt(), 2);
    QCOMPARE(evaluate("menuBar.menuAt(0).title").toString(), text("menu_file"));
    QVERIFY(evaluate("menuBar.menuAt(0).actionAt(0) === addFilesAction").toBool());
    QVERIFY(evaluate("menuBar.menuAt(0).actionAt(1) === processAllAction").toBool());
    QVERIFY(evaluate("menuBar.menuAt(0).actionAt(2) === saveReportAction").toBool());
    QVERIFY(evaluate("menuBar.menuAt(0).actionAt(4) === quitAction").toBool());
    // Nothing done yet: nothing to process again.
    QVERIFY(!evaluate("processAllAction.enabled").toBool());
    QCOMPARE(evaluate("processAllAction.text").toString(), text("menu_process_all_again"));
    QCOMPARE(evaluate("saveReportAction.text").toString(), text("menu_save_report"));
    // Nothing to save before a run.
    QVERIFY(!evaluate("saveReportAction.enabled").toBool());
    QCOMPARE(evaluate("addFilesAction.text").toString(), text("menu_add_files"));
    QCOMPARE(evaluate("quitAction.text").toString(), text("menu_quit"));
    QCOMPARE(evaluate("menuBar.menuAt(1).title").toString(), text("menu_help"));
    QVERIFY(evaluate("menuBar.menuAt(1).actionAt(0) === aboutAction").toBool());

    QObject *about = m_window->property("aboutDialog").value<QObject *>();
    QVERIFY(about);
    QVERIFY(QMetaObject::invokeMethod(action, "trigger"));
    QTRY_VERIFY(about->property("opened").toBool());
    QObject *aboutContent = about;
    QQuickItem *name = aboutContent->findChild<QQuickItem *>(QStringLiteral("aboutName"));
    QQuickItem *version = aboutContent->findChild<QQuickItem *>(QStringLiteral("aboutVersion"));
    QQuickItem *credits = aboutContent->findChild<QQuickItem *>(QStringLiteral("aboutCredits"));
    QVERIFY(name && version && credits);
    QCOMPARE(name->property("text").toString(), QStringLiteral("Norvane"));
    QCOMPARE(version->property("text").toString(), QStringLiteral(NORVANE_VERSION));
    QCOMPARE(credits->property("text").toString(), AppInfo::creditsFor(L10n::preferredLanguages()));
    QVERIFY(credits->property("text").toString().endsWith(text("about_ffmpeg_en") + u'\n'));

    // Its Close button has the keyboard focus: Return closes it.
    QQuickItem *close = itemProperty(about, "closeButton");
    QTRY_VERIFY(close->hasActiveFocus());
    QTest::keyClick(m_window, Qt::Key_Return);
    QTRY_VERIFY(!about->property("visible").toBool());
}

void TestWindow::menusOpenFromTheKeyboard()
{
    QObject *fileMenu = m_window->property("fileMenu").value<QObject *>();
    QObject *helpMenu = m_window->property("helpMenu").value<QObject *>();
    QVERIFY(fileMenu && helpMenu);
    // The titles carry their access keys.
    QVERIFY(fileMenu->property("title").toString().contains(u'&'));
    QVERIFY(helpMenu->property("title").toString().contains(u'&'));

    QTest::keyClick(m_window, Qt::Key_F10);
    QTRY_VERIFY(fileMenu->property("opened").toBool());
    // Its first entry is highlighted: Return takes it at once.
    QCOMPARE(fileMenu->property("currentIndex").toInt(), 0);
    // Each entry with a shortcut shows it.
    QQuickItem *addEntry = nullptr;
    QVERIFY(QMetaObject::invokeMethod(fileMenu, "itemAt", Q_RETURN_ARG(QQuickItem *, addEntry), Q_ARG(int, 0)));
    QVERIFY(addEntry);
    QCOMPARE(addEntry->property("shortcutText").toString(), u"Ctrl+O"_qs);
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!fileMenu->property("visible").toBool());

    QTest::keyClick(m_window, Qt::Key_F, Qt::AltModifier);
    QTRY_VERIFY(fileMenu->property("opened").toBool());
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!fileMenu->property("visible").toBool());
    QTest::keyClick(m_window, Qt::Key_H, Qt::AltModifier);
    QTRY_VERIFY(helpMenu->property("opened").toBool());
    QTest::keyClick(m_window, Qt::Key_Escape);
}

void TestWindow::standardShortcuts()
{
    // Ctrl+O adds files through the dialog, Ctrl+Q closes the window.
    m_platform->filesToChoose = {m_wav};
    QTest::keyClick(m_window, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(m_platform->fileDialogs, 1);
    QCOMPARE(m_vm->files()->model()->count(), 1);
    QVERIFY(m_window->isVisible());
    QTest::keyClick(m_window, Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY(!m_window->isVisible());
}

void TestWindow::tabReachesEveryControlAndShowsIt()
{
    m_vm->files()->add({m_wav});
    QQuickItem *files = itemProperty(m_view, "fileColumn");
    QQuickItem *settings = itemProperty(m_view, "settingsColumn");
    QQuickItem *listView = itemProperty(files, "listView");
    QTRY_COMPARE(listView->property("count").toInt(), 1);
    // Measured: the row offers its details.
    QTRY_VERIFY_WITH_TIMEOUT(!m_vm->files()->model()->at(0)->isAnalyzingLufs(), 30000);
    QVERIFY(QMetaObject::invokeMethod(listView, "forceLayout"));

    // Round the whole chain once, from the first stop back to it.
    QList<QQuickItem *> chain;
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(m_window, Qt::Key_Tab);
        QQuickItem *focused = m_window->activeFocusItem();
        QVERIFY(focused);
        if (!chain.isEmpty() && focused == chain.first())
            break;
        chain << focused;
    }
    QQuickItem *entry = nullptr;
    QVERIFY(QMetaObject::invokeMethod(listView, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, 0)));
    QVERIFY(entry);
    QQuickItem *remove = itemProperty(itemProperty(entry, "row"), "removeButton");
    QQuickItem *details = itemProperty(itemProperty(entry, "row"), "detailsButton");
    // In the order the eye reads the window; the speech scene's options
    // follow its picker, and the hidden panels' controls are not in the chain. A
    // row's ⓘ and × are no stops of their own: Return, Delete and the
    // context menu reach them from the row.
    const QList<QQuickItem *> expected = {
        itemProperty(m_view, "changeButton"), itemProperty(files, "clearButton"), itemProperty(files, "addButton"),
        entry, itemProperty(files, "previewButton"), itemProperty(settings, "scenePicker"),
        itemProperty(settings, "evenOutVoicesToggle"), itemProperty(settings, "reduceNoiseToggle"),
        itemProperty(settings, "speechTargetPicker"),
        itemProperty(settings, "albumToggle"), itemProperty(settings, "exportPicker"), itemProperty(m_view, "startButton")};
    QCOMPARE(chain, expected);

    for (QQuickItem *item : chain + QList<QQuickItem *>{details, remove}) {
        if (item == details || item == remove) {
            QVERIFY(!item->property("activeFocusOnTab").toBool());
            QVERIFY(!accessibleName(item).isEmpty());
            continue;
        }
        item->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY2(showsFocus(item), item->metaObject()->className());
        QVERIFY2(!accessibleName(item).isEmpty(), item->metaObject()->className());
        QVERIFY2(accessibleRole(item) != QAccessible::NoRole && accessibleRole(item) != QAccessible::Client,
                 item->metaObject()->className());
    }
    QCOMPARE(accessibleName(itemProperty(settings, "scenePicker")), text("Scene_set"));
    QCOMPARE(accessibleName(remove), text("Button_Remove"));
    QCOMPARE(accessibleName(details), text("Details_Show"));

    // A focused button takes Return itself (Start is the default only
    // otherwise): Change… asks for a folder under its own title.
    itemProperty(m_view, "changeButton")->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(m_window, Qt::Key_Return);
    QCOMPARE(m_platform->folderDialogTitles, QStringList{text("Dialog_ExportFolder_Title")});
    // Space presses it too.
    QTest::keyClick(m_window, Qt::Key_Space);
    QCOMPARE(m_platform->folderDialogs, 2);
    // Delete on the focused row removes it.
    entry->forceActiveFocus(Qt::TabFocusReason);
    listView->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(m_window, Qt::Key_Delete);
    QCOMPARE(m_vm->files()->model()->count(), 0);
    m_vm->files()->add({m_wav});
    QTRY_COMPARE(listView->property("count").toInt(), 1);
    QVERIFY(!m_vm->batch()->isRunning());

    // The classical scene brings its toggle and, with it on, the two pickers.
    m_vm->settings()->setScene(SceneKind::classical);
    QQuickItem *toggle = itemProperty(settings, "addSpaceToggle");
    toggle->forceActiveFocus(Qt::TabFocusReason);
    QVERIFY(showsFocus(toggle));
    QCOMPARE(accessibleRole(toggle), QAccessible::CheckBox);
    QTest::keyClick(m_window, Qt::Key_Space);
    QVERIFY(!m_vm->settings()->classicalAddSpace());
    QTest::keyClick(m_window, Qt::Key_Space);
    QVERIFY(m_vm->settings()->classicalAddSpace());
    QTest::keyClick(m_window, Qt::Key_Tab);
    QQuickItem *roomPicker = itemProperty(itemProperty(itemProperty(settings, "reverbRows"), "roomRow"), "picker");
    QCOMPARE(m_window->activeFocusItem(), roomPicker);
    QVERIFY(showsFocus(roomPicker));
}

void TestWindow::pickersFollowTheArrowKeys()
{
    QQuickItem *settings = itemProperty(m_view, "settingsColumn");
    QQuickItem *scene = itemProperty(settings, "scenePicker");
    scene->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(m_window, Qt::Key_Right);
    QCOMPARE(m_vm->settings()->scene(), SceneKind::classical);
    QTest::keyClick(m_window, Qt::Key_Right);
    QCOMPARE(m_vm->settings()->scene(), SceneKind::custom);
    QTest::keyClick(m_window, Qt::Key_Right); // the last one stays
    QCOMPARE(m_vm->settings()->scene(), SceneKind::custom);
    QTest::keyClick(m_window, Qt::Key_Left);
    QCOMPARE(m_vm->settings()->scene(), SceneKind::classical);
    QTest::keyClick(m_window, Qt::Key_Home);
    QCOMPARE(m_vm->settings()->scene(), SceneKind::speech);

    // In the custom scene, Tab leads from the compression toggle to the
    // target list, which the arrows, Home and End move.
    m_vm->settings()->setScene(SceneKind::custom);
    itemProperty(settings, "compressToggle")->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(m_window, Qt::Key_Tab);
    QCOMPARE(m_window->activeFocusItem(), itemProperty(settings, "targetPicker"));
    QTest::keyClick(m_window, Qt::Key_Up);
    QCOMPARE(m_vm->settings()->customDelivery(), QStringLiteral("aes-speech"));
    QTest::keyClick(m_window, Qt::Key_End);
    QCOMPARE(m_vm->settings()->customDelivery(), QStringLiteral("netflix"));
    QTest::keyClick(m_window, Qt::Key_Home);
    QCOMPARE(m_vm->settings()->customTargetLufs(), -14.0);

    // Return on a picker still presses Start, the default button.
    m_vm->files()->add({m_wav});
    QTest::keyClick(m_window, Qt::Key_Return);
    QCOMPARE(m_platform->folderDialogs, 1);
}

void TestWindow::alertTakesTheKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addRow("Return") << int(Qt::Key_Return);
    QTest::addRow("Space") << int(Qt::Key_Space);
    QTest::addRow("Escape") << int(Qt::Key_Escape);
}

void TestWindow::alertTakesTheKeys()
{
    QFETCH(int, key);
    QObject *alert = m_view->property("errorAlert").value<QObject *>();
    m_vm->batch()->start(); // with an empty list: the alert
    QTRY_VERIFY(alert->property("opened").toBool());
    QQuickItem *ok = itemProperty(alert, "okButton");
    QTRY_VERIFY(ok->hasActiveFocus());
    QVERIFY(showsFocus(ok));
    QTest::keyClick(m_window, Qt::Key(key));
    QTRY_VERIFY(!alert->property("visible").toBool());
    QVERIFY(!m_vm->isAlertVisible());
}

void TestWindow::headingsAndButtonsLineUp()
{
    m_vm->files()->add({m_wav});
    QQuickItem *files = itemProperty(m_view, "fileColumn");
    QQuickItem *settings = itemProperty(m_view, "settingsColumn");
    const auto baseline = [](QQuickItem *textItem) {
        return textItem->mapToScene(QPointF(0, textItem->baselineOffset())).y();
    };
    QCOMPARE(baseline(itemProperty(files, "titleLabel")), baseline(itemProperty(settings, "sceneHeading")));

    // The settings fit above the bottom bar in every scene, also with the
    // tallest panel (classical with its reverb rows).
    for (SceneKind scene : allCases<SceneKind>()) {
        m_vm->settings()->setScene(scene);
        QVERIFY2(settings->implicitHeight() <= settings->height(), qPrintable(rawValue(scene)));
    }

    // Every text button has the same height and room beside its text.
    m_platform->folderToChoose = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("out")));
    m_vm->exportFolder()->choose();
    m_vm->batch()->start();
    QTRY_VERIFY_WITH_TIMEOUT(!m_vm->batch()->isRunning(), 60000);
    QQuickItem *reveal = itemProperty(m_view, "revealButton");
    QQuickItem *start = itemProperty(m_view, "startButton");
    QVERIFY(reveal->isVisible());
    for (QQuickItem *button : {reveal, start, itemProperty(m_view, "changeButton"), itemProperty(files, "previewButton")}) {
        QCOMPARE(button->height(), start->height());
        QQuickItem *content = itemProperty(button, "contentItem");
        QVERIFY(content->x() >= 10);
        QVERIFY(button->width() - content->x() - content->width() >= 10);
        QVERIFY(!content->property("truncated").toBool());
    }
    QCOMPARE(reveal->mapToScene(QPointF(0, 0)).y(), start->mapToScene(QPointF(0, 0)).y());

    // The preview button keeps its width, so the line beside it stays put.
    QQuickItem *preview = itemProperty(files, "previewButton");
    QQuickItem *info = itemProperty(files, "infoLabel");
    const qreal width = preview->width();
    const qreal infoX = info->mapToScene(QPointF(0, 0)).x();
    m_vm->preview()->toggle();
    QCOMPARE(preview->property("text").toString(), text("File_Preview_Stop"));
    QCOMPARE(preview->width(), width);
    QCOMPARE(info->mapToScene(QPointF(0, 0)).x(), infoX);
    m_vm->preview()->toggle();
}

void TestWindow::donateButtonOnlyWithAnAddress()
{
    QQuickItem *donate = itemProperty(m_view, "donateButton");
    QCOMPARE(donate->isVisible(), !AppInfo::donationUrl().isEmpty());
    if (AppInfo::donationUrl().isEmpty())
        return;
    m_platform->webPagesFail = true;
    click(donate);
    QCOMPARE(m_platform->openedPages, QList<QUrl>{AppInfo::donationUrl()});
    QVERIFY(m_vm->isAlertVisible());
}

void TestWindow::rowsAnnounceNameStatusAndLoudness()
{
    m_vm->files()->add({m_wav});
    FileItem *item = m_vm->files()->model()->at(0);
    QTRY_VERIFY_WITH_TIMEOUT(!item->isAnalyzingLufs(), 30000);
    QQuickItem *listView = itemProperty(itemProperty(m_view, "fileColumn"), "listView");
    QTRY_COMPARE(listView->property("count").toInt(), 1);
    QQuickItem *entry = nullptr;
    QVERIFY(QMetaObject::invokeMethod(listView, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, 0)));
    QQuickItem *row = itemProperty(entry, "row");
    QCOMPARE(accessibleRole(row), QAccessible::ListItem);
    const QString name = accessibleName(row);
    QVERIFY2(name.startsWith(u"talk.wav, "_qs + text("Row_Status_Pending") + u", "_qs), qPrintable(name));
    QVERIFY2(name.endsWith(u" LUFS"_qs), qPrintable(name));
}

void TestWindow::removingTheLastRowIsQuiet()
{
    const QUrl second = makeWav(QStringLiteral("second.wav"), 1);
    m_vm->files()->add({m_wav, second});
    QQuickItem *listView = itemProperty(itemProperty(m_view, "fileColumn"), "listView");
    QTRY_COMPARE(listView->property("count").toInt(), 2);
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    m_vm->files()->remove(m_vm->files()->model()->at(1));
    m_vm->files()->remove(m_vm->files()->model()->at(0));
    QTRY_COMPARE(listView->property("count").toInt(), 0);
    // The rows' delegates go through deferred deletion: run it now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestWindow::startEnabledRules()
{
    QQuickItem *start = itemProperty(m_view, "startButton");
    QQuickItem *reveal = itemProperty(m_view, "revealButton");
    QCOMPARE(start->property("text").toString(), text("Button_Start"));
    QVERIFY(!start->isEnabled());
    QVERIFY(!reveal->isVisible());
    QVERIFY(start->property("highlighted").toBool());

    m_vm->files()->add({m_wav});
    QVERIFY(start->isEnabled());
    m_vm->files()->clear();
    QVERIFY(!start->isEnabled());
}

void TestWindow::returnPressesStart()
{
    // Disabled: Return does nothing (no run, no alert).
    QTest::keyClick(m_window, Qt::Key_Return);
    QCOMPARE(m_platform->folderDialogs, 0);
    QVERIFY(!m_vm->batch()->isRunning());
    QVERIFY(!m_vm->isAlertVisible());

    // Enabled, with no export folder: the press reaches Start, which
    // asks for a folder; cancelling it starts nothing.
    m_vm->files()->add({m_wav});
    m_platform->folderToChoose.reset();
    QTest::keyClick(m_window, Qt::Key_Return);
    QCOMPARE(m_platform->folderDialogs, 1);
    QVERIFY(!m_vm->batch()->isRunning());
    QVERIFY(m_vm->exportFolder()->folder().isEmpty());
}

void TestWindow::returnStartsAndStopsARun()
{
    const QUrl longer = makeWav(QStringLiteral("long.wav"), 3);
    m_platform->folderToChoose = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("out")));
    m_vm->files()->add({longer, m_wav});
    QQuickItem *start = itemProperty(m_view, "startButton");

    QTest::keyClick(m_window, Qt::Key_Return);
    QVERIFY(m_vm->batch()->isRunning());
    QCOMPARE(start->property("text").toString(), text("Button_Stop"));
    QVERIFY(start->isEnabled());
    QVERIFY(!itemProperty(m_view, "revealButton")->isVisible());
    // The run keeps the settings it started with: they cannot be changed.
    QQuickItem *settings = itemProperty(m_view, "settingsColumn");
    QVERIFY(!settings->isEnabled());
    click(itemProperty(settings, "scenePicker"));
    QCOMPARE(m_vm->settings()->scene(), SceneKind::speech);

    QTest::keyClick(m_window, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!m_vm->batch()->isRunning(), 30000);
    QCOMPARE(start->property("text").toString(), text("Button_Start"));
    QCOMPARE(m_vm->batch()->statusText(), text("Status_Cancelled"));
    QVERIFY(settings->isEnabled());
}

void TestWindow::revealAfterAFinishedRun()
{
    QQuickItem *reveal = itemProperty(m_view, "revealButton");
    m_platform->folderToChoose = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("out")));
    click(itemProperty(m_view, "changeButton"));
    QCOMPARE(m_vm->exportFolder()->folder(), FileUrl::toPath(*m_platform->folderToChoose));
    m_vm->files()->add({m_wav});

    QQuickItem *bar = itemProperty(m_view, "runProgressBar");
    QVERIFY(!bar->isVisible());
    click(itemProperty(m_view, "startButton"));
    QVERIFY(m_vm->batch()->isRunning());
    QVERIFY(!reveal->isVisible());
    // The run's progress bar shows while it runs, and follows the progress.
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->property("value").toDouble(), 0.0);
    QTRY_VERIFY_WITH_TIMEOUT(!m_vm->batch()->isRunning(), 60000);
    QVERIFY(!bar->isVisible());
    QCOMPARE(bar->property("value").toDouble(), 1.0);
    QVERIFY2(!m_vm->batch()->lastOutput().isEmpty(), qPrintable(m_vm->batch()->statusText()));
    QVERIFY(reveal->isVisible());
    QCOMPARE(reveal->property("text").toString(), text("Button_Reveal"));
    click(reveal);
    QCOMPARE(m_platform->revealed, QList<QUrl>{FileUrl::fromPath(m_vm->batch()->lastOutput())});
    // Once the intake's measurement (which yields to the run) is over too.
    QTRY_COMPARE_WITH_TIMEOUT(itemProperty(m_view, "statusLabel")->property("text").toString(),
                              m_vm->batch()->statusText(), 30000);
}

void TestWindow::alertAndItsDismissal()
{
    QObject *alert = m_view->property("errorAlert").value<QObject *>();
    QVERIFY(alert);
    QVERIFY(!alert->property("visible").toBool());

    for (int round = 0; round < 2; ++round) {
        m_vm->batch()->start(); // with an empty list: the controller raises the alert
        QVERIFY(m_vm->isAlertVisible());
        QTRY_VERIFY(alert->property("opened").toBool());
        QCOMPARE(alert->property("title").toString(), text("Status_Error"));
        QCOMPARE(alert->property("message").toString(), m_vm->alertMessage());
        QVERIFY(!m_vm->alertMessage().isEmpty());

        // Return belongs to the alert while it is open, not to Start.
        QQuickItem *footer = itemProperty(alert, "footer");
        QQuickItem *ok = findByText(footer, QCoreApplication::translate("QPlatformTheme", "OK"));
        QVERIFY(ok);
        click(ok);
        QTRY_VERIFY(!alert->property("visible").toBool());
        QVERIFY(!m_vm->isAlertVisible());
    }
}

void TestWindow::exportFolderLine()
{
    QQuickItem *label = itemProperty(m_view, "exportPathLabel");
    QCOMPARE(label->property("text").toString(), text("Alert_NoExportDir_Title"));
    QCOMPARE(label->property("elide").toInt(), int(Qt::ElideMiddle));

    QDir dir(m_dir.path());
    const QString deep = QStringLiteral("a folder with a rather long name/and another level below it/"
                                        "and yet another one to make it overflow");
    QVERIFY(dir.mkpath(deep));
    m_platform->folderToChoose = QUrl::fromLocalFile(dir.filePath(deep));
    click(itemProperty(m_view, "changeButton"));
    QCOMPARE(label->property("text").toString(), dir.filePath(deep));
    QVERIFY(label->property("truncated").toBool());
}

void TestWindow::previewButtonFollowsThePreview()
{
    m_vm->files()->add({m_wav});
    QQuickItem *files = itemProperty(m_view, "fileColumn");
    QQuickItem *preview = itemProperty(files, "previewButton");
    QCOMPARE(preview->property("text").toString(), text("File_Preview_Play"));
    click(preview);
    QVERIFY(m_vm->preview()->isPlaying());
    QCOMPARE(preview->property("text").toString(), text("File_Preview_Stop"));
    click(preview);
    QVERIFY(!m_vm->preview()->isPlaying());
    QCOMPARE(preview->property("text").toString(), text("File_Preview_Play"));
}

void TestWindow::dropOfFiles()
{
    const QUrl second = makeWav(QStringLiteral("second.wav"), 1);
    QQuickItem *files = itemProperty(m_view, "fileColumn");
    QQuickItem *area = itemProperty(files, "listArea");
    QMimeData mime;
    mime.setUrls({m_wav, second, QUrl(QStringLiteral("https://example.org/page"))});
    QVERIFY(mime.hasFormat(QStringLiteral("text/uri-list")));
    bool accepted = false;
    dropOn(area, &mime, &accepted);
    QVERIFY(accepted);
    FileListModel *list = m_vm->files()->model();
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->at(0)->path(), FileUrl::toPath(m_wav));
    QCOMPARE(list->at(1)->path(), FileUrl::toPath(second));

    // Dropping a file that is already listed adds nothing.
    QMimeData again;
    again.setUrls({second});
    dropOn(area, &again, &accepted);
    QVERIFY(accepted);
    QCOMPARE(list->count(), 2);
}

void TestWindow::dropOfSomethingElse()
{
    QQuickItem *area = itemProperty(itemProperty(m_view, "fileColumn"), "listArea");
    QMimeData mime;
    mime.setText(QStringLiteral("just some words"));
    QSignalSpy status(m_vm->batch(), &Batch::statusTextChanged);
    bool accepted = false;
    dropOn(area, &mime, &accepted);
    QVERIFY(accepted);
    QCOMPARE(m_vm->files()->model()->count(), 0);
    // Nothing was added: nothing changes.
    QCOMPARE(status.count(), 0);
}

void TestWindow::filesFromTheCommandLine()
{
    const QUrl second = makeWav(QStringLiteral("second take.wav"), 1);
    cleanup();
    m_startupFiles = {second, m_wav, second};
    init();
    if (QTest::currentTestFailed())
        return;
    FileListModel *list = m_vm->files()->model();
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->at(0)->path(), FileUrl::toPath(second));
    QCOMPARE(list->at(1)->path(), FileUrl::toPath(m_wav));
    QCOMPARE(itemProperty(m_view, "fileColumn")->property("count").toInt(), 2);
    // Measured like dropped files.
    for (int row = 0; row < 2; ++row) {
        FileItem *item = list->at(row);
        QTRY_VERIFY_WITH_TIMEOUT(!item->isAnalyzingLufs(), 30000);
        QVERIFY(item->analysis() && item->analysis()->integratedLufs());
    }
}

void TestWindow::focusComesBackAfterTheAlert()
{
    QQuickItem *change = itemProperty(m_view, "changeButton");
    change->forceActiveFocus(Qt::TabFocusReason);
    QVERIFY(showsFocus(change));
    QObject *alert = m_view->property("errorAlert").value<QObject *>();
    m_vm->raiseAlert(u"Something to say"_qs);
    QTRY_VERIFY(alert->property("opened").toBool());
    QTRY_VERIFY(itemProperty(alert, "okButton")->hasActiveFocus());
    QTest::keyClick(m_window, Qt::Key_Return);
    QTRY_VERIFY(!alert->property("visible").toBool());
    QTRY_VERIFY(change->hasActiveFocus());
    QVERIFY(showsFocus(change));
}

// Stop and Start share a place: a press on Stop released after the run
// ended, and a click that lands just after the end, start nothing.
void TestWindow::lateClickOnStopStartsNothing()
{
    m_platform->folderToChoose = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("out")));
    m_vm->exportFolder()->choose();
    m_vm->files()->add({m_wav});
    const qsizetype written = Norvane::Test::filesIn(m_dir.filePath(QStringLiteral("out"))).size();
    QQuickItem *start = itemProperty(m_view, "startButton");
    QSignalSpy ended(m_vm->batch(), &Batch::passEnded);
    click(start);
    QVERIFY(m_vm->batch()->isRunning());

    // Pressed while it read Stop; released once the run is over.
    const QPoint at = centreOf(start);
    QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, at);
    QVERIFY(ended.wait(60000));
    QCOMPARE(m_vm->batch()->status(), Batch::Status::finished);
    QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, at);
    QVERIFY(!m_vm->batch()->isRunning());

    // A fresh click at once: Start is not taken yet.
    QVERIFY(!start->isEnabled());
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, at);
    QVERIFY(!m_vm->batch()->isRunning());
    QCOMPARE(Norvane::Test::filesIn(m_dir.filePath(QStringLiteral("out"))).size(), written + 1);

    // A moment later neither: the only file is done, and writing it again
    // is File ▸ Process All Again.
    QTRY_VERIFY(m_vm->batch()->isStartReady());
    QVERIFY(!start->isEnabled());
    QCOMPARE(start->property("text").toString(), text("Button_Start"));
    QVERIFY(m_window->property("processAllAction").value<QObject *>()->property("enabled").toBool());
    QCOMPARE(ended.count(), 1);
}

// Closing the window or Ctrl+Q while a run goes on asks first; keeping on
// leaves the run alone, stopping stops it as Stop does and closes.
void TestWindow::quittingMidRunAsks()
{
    const QUrl longer = makeWav(QStringLiteral("long.wav"), 30);
    m_platform->folderToChoose = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("out")));
    m_vm->files()->add({longer});
    QObject *dialog = m_window->property("quitDialog").value<QObject *>();
    QVERIFY(dialog);
    m_vm->batch()->start();
    QVERIFY(m_vm->batch()->isRunning());

    QTest::keyClick(m_window, Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY(dialog->property("opened").toBool());
    QVERIFY(m_window->isVisible());
    QCOMPARE(dialog->property("title").toString(), text("Quit_Title"));
    // Escape keeps the run going.
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QVERIFY(m_vm->batch()->isRunning());
    QVERIFY(m_window->isVisible());

    // The window's close button asks the same; Return takes "Stop and Quit".
    QSignalSpy ended(m_vm->batch(), &Batch::passEnded);
    m_window->close();
    QTRY_VERIFY(dialog->property("opened").toBool());
    QVERIFY(m_window->isVisible());
    QCOMPARE(itemProperty(dialog, "acceptButton")->property("text").toString(), text("Quit_Confirm"));
    QTRY_VERIFY(itemProperty(dialog, "acceptButton")->hasActiveFocus());
    QTest::keyClick(m_window, Qt::Key_Return);
    QTRY_VERIFY(!m_window->isVisible());
    QVERIFY(!m_vm->batch()->isRunning());
    QCOMPARE(m_vm->batch()->status(), Batch::Status::stopped);
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 30000);
    // Nothing half-written is left.
    QCOMPARE(Norvane::Test::filesIn(m_dir.filePath(QStringLiteral("out"))).filter(QStringLiteral("long")),
             QStringList());
}

// A run disables Change…, Clear, the rows' × and the settings, and they
// look it: drawn otherwise than when enabled.
void TestWindow::aRunDisablesWhatItUsesVisibly()
{
    const QUrl longer = makeWav(QStringLiteral("long.wav"), 30);
    m_platform->folderToChoose = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("out")));
    m_vm->exportFolder()->choose();
    m_vm->files()->add({longer});
    QQuickItem *files = itemProperty(m_view, "fileColumn");
    QQuickItem *settings = itemProperty(m_view, "settingsColumn");
    QQuickItem *change = itemProperty(m_view, "changeButton");
    QQuickItem *clear = itemProperty(files, "clearButton");
    QQuickItem *remove = itemProperty(rowAt(0), "removeButton");
    QTRY_VERIFY_WITH_TIMEOUT(!m_vm->files()->model()->at(0)->isAnalyzingLufs(), 30000);
    const auto grab = [this](QQuickItem *item) {
        const QImage window = m_window->grabWindow();
        const qreal ratio = m_window->devicePixelRatio();
        const QRectF area = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        return window.copy(QRectF(area.topLeft() * ratio, area.size() * ratio).toRect());
    };
    const QList<QQuickItem *> locked = {change, clear, remove, settings};
    QList<QImage> idle;
    for (QQuickItem *item : locked) {
        QVERIFY(item->isEnabled());
        idle << grab(item);
    }

    m_vm->batch()->start();
    QVERIFY(m_vm->batch()->isRunning());
    for (qsizetype i = 0; i < locked.size(); ++i) {
        QVERIFY2(!locked.at(i)->isEnabled(), locked.at(i)->metaObject()->className());
        QVERIFY2(grab(locked.at(i)) != idle.at(i), locked.at(i)->metaObject()->className());
    }
    click(change);
    click(clear);
    click(remove);
    QCOMPARE(m_platform->folderDialogs, 1);
    QCOMPARE(m_vm->files()->model()->count(), 1);
    // The row's context menu offers no removal either.
    QObject *menu = files->property("rowMenu").value<QObject *>();
    QQuickItem *removeEntry = findNamed(itemProperty(menu, "contentItem"), QStringLiteral("removeEntry"));
    if (removeEntry)
        QVERIFY(!removeEntry->isEnabled());

    QSignalSpy ended(m_vm->batch(), &Batch::passEnded);
    m_vm->batch()->stop();
    for (QQuickItem *item : locked)
        QTRY_VERIFY(item->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 30000);
}

// After a run with a failure, Start says how many files are left and runs
// only those.
void TestWindow::startTakesOnlyWhatIsLeft()
{
    const QString broken = m_dir.filePath(QStringLiteral("broken.wav"));
    QVERIFY(Norvane::Test::makeGarbage(broken));
    m_platform->folderToChoose = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("out")));
    m_vm->exportFolder()->choose();
    m_vm->batch()->setSettleTime(0);
    m_vm->files()->add({m_wav, QUrl::fromLocalFile(broken)});
    QQuickItem *start = itemProperty(m_view, "startButton");
    QCOMPARE(start->property("text").toString(), text("Button_Start"));
    QSignalSpy ended(m_vm->batch(), &Batch::passEnded);
    click(start);
    QVERIFY(ended.wait(60000));
    QTRY_VERIFY(start->isEnabled());
    QCOMPARE(start->property("text").toString(), L10n::tf(QStringLiteral("Button_StartRemaining"), {1}));

    // The failed row's context menu shows ffmpeg's log; the done row has none.
    QQuickItem *files = itemProperty(m_view, "fileColumn");
    QObject *menu = files->property("rowMenu").value<QObject *>();
    QObject *logDialog = files->property("logDialog").value<QObject *>();
    QVERIFY(menu && logDialog);
    const auto logEntry = [&] {
        QQuickItem *entry = findNamed(itemProperty(menu, "contentItem"), QStringLiteral("logEntry"));
        return entry ? entry : qobject_cast<QQuickItem *>(menu->findChild<QObject *>(QStringLiteral("logEntry")));
    };
    QVERIFY(QMetaObject::invokeMethod(files, "openRowMenu", Q_ARG(QVariant, QVariant::fromValue(m_vm->files()->model()->at(0))),
                                      Q_ARG(QVariant, QVariant::fromValue(files)), Q_ARG(QVariant, QPointF(10, 10))));
    QTRY_VERIFY(menu->property("opened").toBool());
    QVERIFY(logEntry());
    QCOMPARE(logEntry()->property("text").toString(), text("Menu_ShowLog"));
    QVERIFY(!logEntry()->isEnabled());
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!menu->property("visible").toBool());
    QVERIFY(QMetaObject::invokeMethod(files, "openRowMenu", Q_ARG(QVariant, QVariant::fromValue(m_vm->files()->model()->at(1))),
                                      Q_ARG(QVariant, QVariant::fromValue(files)), Q_ARG(QVariant, QPointF(10, 10))));
    QTRY_VERIFY(menu->property("opened").toBool());
    QTRY_VERIFY(logEntry()->isEnabled());
    click(logEntry());
    QTRY_VERIFY(logDialog->property("opened").toBool());
    QVERIFY(logDialog->property("title").toString().contains(QStringLiteral("broken.wav")));
    // The reading worker's reason, naming the file rather than the
    // descriptor it was read through.
    const QString log = logDialog->property("log").toString();
    QVERIFY2(log.contains(QStringLiteral("broken.wav: not an audio or video file")), qPrintable(log));
    QVERIFY2(!log.contains(QStringLiteral("/proc/")), qPrintable(log));
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!logDialog->property("visible").toBool());

    const qsizetype written = Norvane::Test::filesIn(m_dir.filePath(QStringLiteral("out"))).size();
    click(start);
    QCOMPARE(m_vm->batch()->total(), 1);
    QVERIFY(ended.wait(60000));
    // The broken file failed again; the done one was not written again.
    QCOMPARE(Norvane::Test::filesIn(m_dir.filePath(QStringLiteral("out"))).size(), written);
    QCOMPARE(m_vm->files()->model()->at(0)->statusName(), QStringLiteral("done"));
}

void TestWindow::rowsAreChosenByClickAndKeys()
{
    const QUrl second = makeWav(QStringLiteral("second.wav"), 1);
    m_vm->files()->add({m_wav, second});
    QQuickItem *files = itemProperty(m_view, "fileColumn");
    QQuickItem *listView = itemProperty(files, "listView");
    QTRY_COMPARE(listView->property("count").toInt(), 2);
    QVERIFY(QMetaObject::invokeMethod(listView, "forceLayout"));
    QCOMPARE(m_vm->files()->currentIndex(), 0);
    QQuickItem *entry = nullptr;
    QVERIFY(QMetaObject::invokeMethod(listView, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, 1)));
    QQuickItem *row = itemProperty(entry, "row");
    QQuickItem *name = itemProperty(row, "nameLabel");
    click(name);
    QCOMPARE(m_vm->files()->currentIndex(), 1);
    QVERIFY(row->property("selected").toBool());
    QVERIFY(listView->hasActiveFocus());
    // The format line describes the selected row; Preview plays it.
    click(itemProperty(files, "previewButton"));
    QCOMPARE(m_platform->lastPlayer()->played, QList<QUrl>{second});
    listView->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(m_window, Qt::Key_Up);
    QCOMPARE(m_vm->files()->currentIndex(), 0);
    QVERIFY(!m_vm->preview()->isPlaying());
    QTest::keyClick(m_window, Qt::Key_Down);
    QCOMPARE(m_vm->files()->currentIndex(), 1);
}

void TestWindow::applicationIdentity()
{
    setApplicationIdentity();
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Norvane"));
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral(NORVANE_VERSION));
    // The installed desktop entry, icon and metainfo are named by the id
    // the window announces.
    const QString id = QGuiApplication::desktopFileName();
    QCOMPARE(id, QStringLiteral("org.norvane.Norvane"));
    const QDir desktop(QStringLiteral(NORVANE_TEST_SOURCE_DIR "/../../resources/desktop"));
    for (const QString &suffix : {QStringLiteral(".desktop"), QStringLiteral(".svg"), QStringLiteral(".metainfo.xml.in")})
        QVERIFY2(desktop.exists(id + suffix), qPrintable(desktop.filePath(id + suffix)));

    // The SVG icon draws (Qt's SVG plug-ins are there): the middle bar is amber.
    const QImage icon = QGuiApplication::windowIcon().pixmap(QSize(64, 64)).toImage();
    QCOMPARE(icon.size(), QSize(64, 64));
    const QColor bar = icon.pixelColor(32, 32);
    QVERIFY2(bar.red() > 200 && bar.green() > 120 && bar.blue() < 120 && bar.alpha() == 255,
             qPrintable(bar.name(QColor::HexArgb)));
    QCOMPARE(icon.pixelColor(1, 1).alpha(), 0); // outside the rounded tile
}

QQuickItem *TestWindow::rowAt(int index)
{
    QQuickItem *listView = itemProperty(itemProperty(m_view, "fileColumn"), "listView");
    QMetaObject::invokeMethod(listView, "forceLayout");
    QQuickItem *entry = nullptr;
    QMetaObject::invokeMethod(listView, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, index));
    return itemProperty(entry, "row");
}

int TestWindow::pixelsOfSeries(QObject *series)
{
    QObject *dialog = m_window->property("detailsDialog").value<QObject *>();
    QQuickItem *chart = itemProperty(dialog, "chart");
    const QColor colour = series->property("color").value<QColor>();
    const QImage image = m_window->grabWindow();
    const qreal ratio = image.devicePixelRatio();
    const QRectF area = chart->mapRectToScene(QRectF(0, 0, chart->width(), chart->height()));
    int count = 0;
    for (int y = int(area.top() * ratio); y < int(area.bottom() * ratio) && y < image.height(); ++y) {
        for (int x = int(area.left() * ratio); x < int(area.right() * ratio) && x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 24 && std::abs(c.green() - colour.green()) < 24
                && std::abs(c.blue() - colour.blue()) < 24)
                ++count;
        }
    }
    return count;
}

void TestWindow::checkFiguresWhole(QObject *dialog)
{
    QQuickItem *content = itemProperty(dialog, "contentItem");
    QVERIFY(content);
    const QRectF inside = content->mapRectToScene(QRectF(0, 0, content->width(), content->height()));
    QQuickItem *figures = itemProperty(dialog, "figures");
    // By the item tree: a Repeater's rows are not the layout's QObject children.
    QList<QQuickItem *> texts;
    QList<QQuickItem *> pending{figures->parentItem()};
    while (!pending.isEmpty()) {
        const QList<QQuickItem *> children = pending.takeLast()->childItems();
        texts += children;
        pending += children;
    }
    int shown = 0;
    for (QQuickItem *item : std::as_const(texts)) {
        if (!item->isVisible() || item->metaObject()->indexOfProperty("truncated") < 0)
            continue;
        ++shown;
        const QString label = item->property("text").toString();
        QVERIFY2(!item->property("truncated").toBool(), qPrintable(label));
        // A text that wraps may be narrower than its one line would be.
        if (item->property("wrapMode").toInt() == 0)
            QVERIFY2(item->width() + 0.5 >= item->property("implicitWidth").toDouble(), qPrintable(label));
        else
            QVERIFY2(item->height() + 0.5 >= item->property("contentHeight").toDouble(), qPrintable(label));
        const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        QVERIFY2(inside.adjusted(-0.5, -0.5, 0.5, 0.5).contains(box), qPrintable(label));
    }
    QVERIFY(shown >= 10);
}

void TestWindow::detailsFromTheRow()
{
    // Long enough for the meter's 3 s window: the intake keeps a curve.
    const QUrl longer = makeWav(QStringLiteral("five.wav"), 5);
    m_vm->files()->add({longer});
    FileItem *item = m_vm->files()->model()->at(0);
    QObject *dialog = m_window->property("detailsDialog").value<QObject *>();
    QVERIFY(dialog);
    QQuickItem *row = rowAt(0);
    QVERIFY(row);
    QQuickItem *button = itemProperty(row, "detailsButton");
    // Nothing to show while it is measured.
    if (item->isAnalyzingLufs())
        QVERIFY(!button->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!item->isAnalyzingLufs(), 30000);
    QTRY_VERIFY(button->isVisible());
    QVERIFY(!item->intakeCurve().isEmpty());

    // The info button: the curve before alone, the figures of the intake.
    // It takes no focus of its own (no Tab stop): the row's list may take it.
    QQuickItem *rowList = itemProperty(itemProperty(m_view, "fileColumn"), "listView");
    QQuickItem *focusedBefore = m_window->activeFocusItem();
    click(button);
    QTRY_VERIFY(dialog->property("opened").toBool());
    LoudnessDetails *details = m_vm->details();
    QVERIFY(details->isOpen());
    QCOMPARE(details->item(), item);
    QVERIFY(dialog->property("title").toString().contains(QStringLiteral("five.wav")));
    QObject *before = dialog->property("beforeSeries").value<QObject *>();
    QObject *after = dialog->property("afterSeries").value<QObject *>();
    QVERIFY(before && after);
    QCOMPARE(before->property("count").toInt(), details->beforePoints().size());
    QVERIFY(before->property("count").toInt() > 0);
    QVERIFY(!after->property("visible").toBool());
    QVERIFY(findNamed(itemProperty(dialog, "contentItem"), QStringLiteral("measuredOnlyNote"))->isVisible());
    QCOMPARE(findNamed(itemProperty(dialog, "contentItem"), QStringLiteral("inputLufs"))->property("text").toString(),
             InfoText::loudness(*item->analysis()->integratedLufs()));
    // The chart draws under this platform (its scene is drawn a moment
    // later): the target line's colour is in the plot, and the curve's
    // goes when the curve is hidden (its grey is near the labels').
    QTRY_VERIFY(pixelsOfSeries(dialog->property("targetSeries").value<QObject *>()) > 100);
    const int drawn = pixelsOfSeries(before);
    before->setProperty("visible", false);
    QTRY_VERIFY(pixelsOfSeries(before) < drawn - 20);
    before->setProperty("visible", true);
    QTRY_VERIFY(pixelsOfSeries(before) >= drawn - 2);
    checkFiguresWhole(dialog);

    // Escape closes it; the focus is back where it was.
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QVERIFY(!details->isOpen());
    QTRY_VERIFY(m_window->activeFocusItem() == focusedBefore || rowList->hasActiveFocus());
    QVERIFY(!button->hasActiveFocus());

    // Return on the focused row opens it; its Close button closes it.
    QQuickItem *listView = itemProperty(itemProperty(m_view, "fileColumn"), "listView");
    listView->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(m_window, Qt::Key_Return);
    QTRY_VERIFY(dialog->property("opened").toBool());
    QVERIFY(details->isOpen());
    QVERIFY(!m_vm->batch()->isRunning());
    QCOMPARE(m_platform->folderDialogs, 0); // Start was not pressed
    QQuickItem *close = itemProperty(dialog, "closeButton");
    QTRY_VERIFY(close->hasActiveFocus());
    click(close);
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QVERIFY(!details->isOpen());
    QTRY_VERIFY(listView->hasActiveFocus());

    // The Menu key opens the row's context menu; its first entry shows the details.
    QObject *menu = itemProperty(m_view, "fileColumn")->property("rowMenu").value<QObject *>();
    QVERIFY(menu);
    QTest::keyClick(m_window, Qt::Key_Menu);
    QTRY_VERIFY(menu->property("opened").toBool());
    QQuickItem *entry = findNamed(itemProperty(menu, "contentItem"), QStringLiteral("detailsEntry"));
    if (!entry)
        entry = qobject_cast<QQuickItem *>(menu->findChild<QObject *>(QStringLiteral("detailsEntry")));
    QVERIFY(entry);
    QCOMPARE(entry->property("text").toString(), text("Details_Show"));
    QVERIFY(entry->isEnabled());
    click(entry);
    QTRY_VERIFY(dialog->property("opened").toBool());
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!dialog->property("visible").toBool());

    // A right click on the row opens the same menu.
    QTest::mouseClick(m_window, Qt::RightButton, Qt::NoModifier, centreOf(itemProperty(row, "nameLabel")));
    QTRY_VERIFY(menu->property("opened").toBool());
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!menu->property("visible").toBool());
    QVERIFY(!dialog->property("visible").toBool());
}

void TestWindow::detailsOfAProcessedFileAndSaveReport()
{
    // Uneven noise: the curve after wanders around the target line instead
    // of lying on it.
    const QString path = m_dir.filePath(QStringLiteral("five.wav"));
    bool made = false;
    Test::runTool(QStringLiteral("ffmpeg"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                   QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("anoisesrc=duration=8:color=pink:amplitude=0.05:seed=5,"
                                  "volume='0.1+0.9*abs(sin(2*PI*t/4))':eval=frame"),
                   path},
                  &made);
    QVERIFY(made);
    const QUrl longer = QUrl::fromLocalFile(path);
    m_platform->folderToChoose = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("out")));
    m_vm->exportFolder()->choose();
    m_vm->files()->add({longer});
    FileItem *item = m_vm->files()->model()->at(0);
    QTRY_VERIFY_WITH_TIMEOUT(!item->isAnalyzingLufs(), 30000);
    QObject *saveReport = m_window->property("saveReportAction").value<QObject *>();
    QVERIFY(!saveReport->property("enabled").toBool());

    // Opened before the run, it follows the file to the end of its processing.
    click(itemProperty(rowAt(0), "detailsButton"));
    QObject *dialog = m_window->property("detailsDialog").value<QObject *>();
    QTRY_VERIFY(dialog->property("opened").toBool());
    m_vm->batch()->start();
    QTRY_VERIFY_WITH_TIMEOUT(!m_vm->batch()->isRunning(), 60000);
    QCOMPARE(item->statusName(), QStringLiteral("done"));
    QVERIFY(dialog->property("visible").toBool());
    QObject *after = dialog->property("afterSeries").value<QObject *>();
    QTRY_VERIFY(after->property("visible").toBool());
    QVERIFY(after->property("count").toInt() > 0);
    QCOMPARE(after->property("count").toInt(), m_vm->details()->afterPoints().size());
    QVERIFY(!findNamed(itemProperty(dialog, "contentItem"), QStringLiteral("measuredOnlyNote"))->isVisible());
    QCOMPARE(findNamed(itemProperty(dialog, "contentItem"), QStringLiteral("outputLufs"))->property("text").toString(),
             InfoText::loudness(item->loudnessResult()->outputLufs));
    QVERIFY(findNamed(itemProperty(dialog, "contentItem"), QStringLiteral("gainDb"))->isVisible());
    QTRY_VERIFY(pixelsOfSeries(after) > 100);
    checkFiguresWhole(dialog);
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!dialog->property("visible").toBool());

    // The run has results: File ▸ Save Report… writes them where the dialog says.
    QTRY_VERIFY(saveReport->property("enabled").toBool());
    const QString report = m_dir.filePath(QStringLiteral("window report.html"));
    QFile::remove(report);
    m_platform->reportFileToChoose = QUrl::fromLocalFile(report);
    QVERIFY(QMetaObject::invokeMethod(saveReport, "trigger"));
    QFile written(report);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(written.readAll().contains("five.wav"));
    QVERIFY(!m_vm->isAlertVisible());
    // The save is confirmed with its path; Show in Folder shows it.
    QObject *saved = m_window->property("reportSavedDialog").value<QObject *>();
    QTRY_VERIFY(saved->property("opened").toBool());
    QCOMPARE(saved->property("message").toString(), text("Report_Saved_Message") + report);
    QQuickItem *showButton = itemProperty(saved, "rejectButton");
    QCOMPARE(showButton->property("text").toString(), text("Button_Reveal"));
    click(showButton);
    QCOMPARE(m_platform->revealed.last(), QUrl::fromLocalFile(report));
    QTRY_VERIFY(!saved->property("visible").toBool());
    // Again under the same name: refused in the window's alert.
    QVERIFY(QMetaObject::invokeMethod(saveReport, "trigger"));
    QVERIFY(m_vm->isAlertVisible());
    QCOMPARE(m_vm->alertMessage(), text("Report_Error_Exists") + report);
    QObject *alert = m_view->property("errorAlert").value<QObject *>();
    QTRY_VERIFY(alert->property("opened").toBool());
}

// The details of a processed file opened (Return on its row) and closed
// (Escape) again and again, the window resized between: the dialog's
// figure grids keep their items, and nothing the layouts hold is freed
// under them (this crashed on the relayout after a resize, and with a
// longer list froze in the layout).
void TestWindow::detailsOpenAndCloseManyTimes()
{
    const QString path = m_dir.filePath(QStringLiteral("rounds.wav"));
    bool made = false;
    Test::runTool(QStringLiteral("ffmpeg"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                   QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("anoisesrc=duration=6:color=pink:amplitude=0.05:seed=3,"
                                  "volume='0.1+0.9*abs(sin(2*PI*t/4))':eval=frame"),
                   path},
                  &made);
    QVERIFY(made);
    m_platform->folderToChoose = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("out")));
    m_vm->exportFolder()->choose();
    // Two more listed: the grid of rows is relaid as well.
    m_vm->files()->add({QUrl::fromLocalFile(path), m_wav, makeWav(QStringLiteral("second.wav"), 1)});
    for (int i = 0; i < 3; ++i)
        QTRY_VERIFY_WITH_TIMEOUT(!m_vm->files()->model()->at(i)->isAnalyzingLufs(), 30000);
    m_vm->batch()->start();
    QTRY_VERIFY_WITH_TIMEOUT(!m_vm->batch()->isRunning(), 60000);
    FileItem *item = m_vm->files()->model()->at(0);
    QCOMPARE(item->statusName(), QStringLiteral("done"));

    QObject *dialog = m_window->property("detailsDialog").value<QObject *>();
    QQuickItem *listView = itemProperty(itemProperty(m_view, "fileColumn"), "listView");
    const QSize sizes[] = {{900, 640}, {1200, 900}, m_window->minimumSize(), {1000, 700}};
    for (int round = 0; round < 50; ++round) {
        m_vm->files()->setCurrentIndex(0);
        listView->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY2(dialog->property("opened").toBool(), qPrintable(QString::number(round)));
        QVERIFY(m_vm->details()->isProcessed());
        if (round % 10 == 0)
            checkFiguresWhole(dialog);
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY2(!dialog->property("visible").toBool(), qPrintable(QString::number(round)));
        QVERIFY(!m_vm->batch()->isRunning()); // Return opened the details, it started nothing
        m_window->resize(sizes[round % 4]);
        // The relayout that followed the resize has run.
        QTest::qWait(20);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }
}

// Seventeen rows written twice (Start, then Process All Again) at
// 1200x900: the details of the last row open and close at once, the
// window not stuck in relaying the dialog.
void TestWindow::detailsOfTheLastOfManyRowsAfterASecondRun()
{
    m_platform->folderToChoose = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("out-many")));
    QVERIFY(QDir(m_dir.path()).mkpath(QStringLiteral("out-many")));
    m_vm->exportFolder()->choose();
    QList<QUrl> files;
    for (int i = 0; i < 17; ++i)
        files.append(makeWav(QStringLiteral("many-%1.wav").arg(i, 2, 10, QLatin1Char('0')), 1));
    m_vm->files()->add(files);
    QCOMPARE(m_vm->files()->count(), 17);
    for (int i = 0; i < 17; ++i)
        QTRY_VERIFY_WITH_TIMEOUT(!m_vm->files()->model()->at(i)->isAnalyzingLufs(), 60000);
    m_window->resize(1200, 900);
    m_vm->batch()->start();
    QTRY_VERIFY_WITH_TIMEOUT(!m_vm->batch()->isRunning(), 300000);
    // Start takes a moment to settle after a run ends.
    QTRY_VERIFY_WITH_TIMEOUT(m_vm->batch()->isStartReady(), 10000);
    m_vm->batch()->processAllAgain();
    QTRY_VERIFY_WITH_TIMEOUT(m_vm->batch()->isRunning(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!m_vm->batch()->isRunning(), 300000);
    for (int i = 0; i < 17; ++i)
        QCOMPARE(m_vm->files()->model()->at(i)->statusName(), QStringLiteral("done"));

    QObject *dialog = m_window->property("detailsDialog").value<QObject *>();
    QQuickItem *listView = itemProperty(itemProperty(m_view, "fileColumn"), "listView");
    for (int round = 0; round < 5; ++round) {
        m_vm->files()->setCurrentIndex(16);
        listView->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(m_window, Qt::Key_Return);
        QTRY_VERIFY2_WITH_TIMEOUT(dialog->property("opened").toBool(), qPrintable(QString::number(round)), 5000);
        QCOMPARE(m_vm->details()->fileName(), QStringLiteral("many-16.wav"));
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY2_WITH_TIMEOUT(!dialog->property("visible").toBool(), qPrintable(QString::number(round)), 5000);
    }
}

// Return on a row that a run failed shows that file's log; it does not
// start the whole list again.
void TestWindow::returnOnAFailedRowShowsItsLog()
{
    const QString garbage = m_dir.filePath(QStringLiteral("notes.mp3"));
    QVERIFY(Test::makeGarbage(garbage));
    m_platform->folderToChoose = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("out")));
    m_vm->exportFolder()->choose();
    m_vm->files()->add({QUrl::fromLocalFile(garbage)});
    FileItem *item = m_vm->files()->model()->at(0);
    QTRY_VERIFY_WITH_TIMEOUT(!item->isAnalyzingLufs(), 30000);
    m_vm->batch()->start();
    QTRY_VERIFY_WITH_TIMEOUT(!m_vm->batch()->isRunning(), 60000);
    QCOMPARE(item->statusName(), QStringLiteral("failed"));
    // The message names the file's trouble in words, not a descriptor.
    QVERIFY2(item->failureMessage().contains(text("Reason_NotMedia")), qPrintable(item->failureMessage()));
    QVERIFY2(!item->failureMessage().contains(QStringLiteral("/proc/")), qPrintable(item->failureMessage()));

    QSignalSpy started(m_vm->batch(), &Batch::statusChanged);
    QObject *logDialog = itemProperty(m_view, "fileColumn")->property("logDialog").value<QObject *>();
    QVERIFY(logDialog);
    QQuickItem *listView = itemProperty(itemProperty(m_view, "fileColumn"), "listView");
    m_vm->files()->setCurrentIndex(0);
    listView->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(m_window, Qt::Key_Return);
    QTRY_VERIFY(logDialog->property("opened").toBool());
    QCOMPARE(started.count(), 0);
    QVERIFY(!m_vm->batch()->isRunning());
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!logDialog->property("visible").toBool());
}

QTEST_MAIN(TestWindow)

#include "tst_window.moc"
