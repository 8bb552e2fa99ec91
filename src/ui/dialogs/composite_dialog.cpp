#include "ui/dialogs/composite_dialog.h"

#include "app/localisation.h"
#include "app/path_table.h"
#include "model/key_assignment.h"
#include "model/key_event.h"
#include "model/key_table.h"
#include "platform/detached_process.h"
#include "skin/png_button.h"
#include "skin/prompts.h"
#include "ui/dialogs/dialog_style.h"
#include "ui/dialogs/macro_tab.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <unistd.h>
#include <xcb/xcb.h>

namespace velkarn {

namespace {

constexpr const char* kSection = "BUTTONINFO";
// Long enough after the start that the main window is up and the tray
// icon is there before the controls are made.
constexpr int kPreloadDelayMs = 1500;
// How often a refused keyboard grab is asked for again while the dialog captures.
constexpr int kGrabRetryMs = 100;

bool OnX11() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// An X server hands one client the whole keyboard. Under Wayland Qt's grab
// does nothing (Qt 6.4 has no Wayland side for it); the compositor keeps its
// shortcuts unless it offers to pass them on while our window has the focus.
bool KeyboardGrabPossible() {
    return OnX11() || ShortcutsInhibitor::Offered();
}

// Where the X server has the widget's top-left corner now, in Qt's screen
// coordinates. Qt knows where its windows are from the window manager's
// notices, and not every window manager sends one after moving a window (the
// XWayland ones do not always): the dialog then opened where the main window
// had been. Nothing when not on X11 or when the server does not answer.
std::optional<QPoint> OnScreenNow(QWidget* widget) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    QWidget* top = widget->window();
    if (!x11 || !x11->connection() || !top->windowHandle())
        return std::nullopt;
    xcb_connection_t* connection = x11->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
        connection,
        xcb_translate_coordinates(connection, static_cast<xcb_window_t>(top->winId()), root, 0, 0), nullptr);
    if (!reply)
        return std::nullopt;
    const qreal ratio = top->devicePixelRatioF();
    const QPoint origin(qRound(reply->dst_x / ratio), qRound(reply->dst_y / ratio));
    std::free(reply);
    return origin + widget->mapTo(top, QPoint(0, 0));
}

bool WindowsPlacedByProgram() {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The five picture sets, in CompositePictures order. Only the macro sets
// have a disabled picture of their own; the others share the macro one.
struct PictureFiles {
    const char* name;
    std::array<const char*, 4> files; // normal, over, down, disabled
};
constexpr std::array<PictureFiles, 5> kPictureSets = {{
    {"CompositeKey", {"key_normal.jpg", "key_over.jpg", "key_down.jpg", "macro_disable.jpg"}},
    {"CompositeMacro", {"macro_normal.jpg", "macro_over.jpg", "macro_down.jpg", "macro_disable.jpg"}},
    {"CompositeMacro2", {"macro2_normal.jpg", "macro2_over.jpg", "macro2_down.jpg", "macro2_disable.jpg"}},
    {"CompositeMedia", {"media_normal.jpg", "media_over.jpg", "media_down.jpg", "macro_disable.jpg"}},
    {"CompositeFunction",
     {"function_normal.jpg", "function_over.jpg", "function_down.jpg", "macro_disable.jpg"}},
}};

// Every picture the dialog needs, checked before anything is decoded so
// that a missing one is named.
constexpr std::array<const char*, 17> kAllPictures = {
    "key_normal.jpg",     "key_over.jpg",      "key_down.jpg",      "macro_normal.jpg", "macro_over.jpg",
    "macro_down.jpg",     "macro_disable.jpg", "macro2_normal.jpg", "macro2_over.jpg",  "macro2_down.jpg",
    "macro2_disable.jpg", "media_normal.jpg",  "media_over.jpg",    "media_down.jpg",   "function_normal.jpg",
    "function_over.jpg",  "function_down.jpg",
};

std::string SkinPicturesFolder() {
    return AppPaths().baseDirectory + "Skins/";
}

std::string InstalledOnScreenKeyboard() {
    const char* path = std::getenv("PATH");
    return FindOnScreenKeyboard(path ? path : "/usr/local/bin:/usr/bin:/bin",
                                [](const std::string& file) { return ::access(file.c_str(), X_OK) == 0; });
}

bool IsEnterOrEscape(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape;
}

} // namespace

Velkarn_DlgComposite::Velkarn_DlgComposite(QWidget* parent, ProfileStore& store, CompositeOptions options)
    : CBaseDialog(parent, AppPaths().compositeSkinFile, AppPaths().compositeSkinDirectory), m_store(store),
      m_opts(std::move(options)) {
    setObjectName(QStringLiteral("Velkarn_DlgComposite"));
    if (!m_opts.findOnScreenKeyboard)
        m_opts.findOnScreenKeyboard = InstalledOnScreenKeyboard;
    if (!m_opts.startProgram)
        m_opts.startProgram = [](const std::string& program) { return StartDetached(program); };
    if (!m_opts.prompts) {
        m_ownPrompts = std::make_unique<QtPrompts>(this);
        m_opts.prompts = m_ownPrompts.get();
    }
    m_grabRetry = new QTimer(this);
    m_grabRetry->setInterval(kGrabRetryMs);
    connect(m_grabRetry, &QTimer::timeout, this, [this] { TryGrab(); });
    QTimer::singleShot(kPreloadDelayMs, this, [this] { PreloadControls(); });
}

void Velkarn_DlgComposite::PreloadControls() {
    if (!m_controlsMade)
        CreateControls();
}

Velkarn_DlgComposite::~Velkarn_DlgComposite() {
    StopCapture();
}

void Velkarn_DlgComposite::SetTarget(int controlId, int entryIndex, int areaOffset, bool macroOnly) {
    m_controlId = controlId;
    m_entryIndex = entryIndex;
    m_areaOffset = areaOffset;
    m_macroOnly = macroOnly;
}

void Velkarn_DlgComposite::Run(const KeyTarget& target) {
    SetTarget(target.controlId, target.entry, 0, target.macroOnly);
    if (!OnInitDialog())
        return;
    exec();
}

bool Velkarn_DlgComposite::Open(const KeyTarget& target) {
    SetTarget(target.controlId, target.entry, 0, target.macroOnly);
    if (!OnInitDialog())
        return false;
    setWindowModality(Qt::ApplicationModal);
    show();
    return true;
}

void Velkarn_DlgComposite::CloseIfOpen() {
    if (m_open)
        OnCancel();
}

void Velkarn_DlgComposite::Relocalise(int languageIndex) {
    if (m_controlsMade)
        Localise(languageIndex);
}

const StatePictureSet& Velkarn_DlgComposite::Pictures(CompositePictures set) const {
    return m_pictures[static_cast<size_t>(set)];
}

bool Velkarn_DlgComposite::LoadPictures(QSize window) {
    if (m_pictures[0].loaded)
        return true;
    auto missing = [](const std::string& file) {
        SkinFatalExit("cannot load the skin picture " + file);
        return false;
    };
    const std::string folder = SkinPicturesFolder();
    for (const char* file : kAllPictures) {
        if (!QImageReader(Q(folder + file)).canRead())
            return missing(folder + file);
    }
    std::array<StatePictureSet, 5> sets;
    for (size_t i = 0; i < kPictureSets.size(); ++i) {
        std::array<std::string, 4> files;
        for (size_t k = 0; k < 4; ++k)
            files[k] = folder + kPictureSets[i].files[k];
        const StatePictureSet& set = SharedStatePictures(kPictureSets[i].name, window, files);
        if (set.undecoded >= 0)
            return missing(files[static_cast<size_t>(set.undecoded)]);
        sets[i] = set;
    }
    m_pictures = sets;
    return true;
}

void Velkarn_DlgComposite::CreateControls() {
    const std::string& ini = IniPath();
    for (const CompositeControl& row : CompositeControls()) {
        if (row.kind == CompositeKind::kLabel) {
            QLabel* label = MakeDialogLabel(this, row.id);
            PlaceControl(label, ini, kSection, row.skinKey);
            m_labels[row.id] = label;
            continue;
        }
        auto* button = new CPngButton(this);
        button->setObjectName(QString::number(row.id));
        button->setFocusPolicy(Qt::NoFocus);
        if (row.captionKey || row.id == composite::kTitle)
            StyleDialogCaption(button);
        if (row.id != composite::kTitle)
            connect(button, &QAbstractButton::clicked, this, [this, id = row.id] { OnCommand(id); });
        m_buttons[row.id] = button;
    }

    m_keyField = new QLineEdit(this);
    m_keyField->setObjectName(QString::number(composite::kKeyField));
    m_keyField->setReadOnly(true);
    m_keyField->setFocusPolicy(Qt::NoFocus);
    PlaceControl(m_keyField, ini, kSection, "FUNC_KEY_INPUT");
    // Under the key field, as wide as the field and the buttons beside it.
    m_grabNotice = MakeDialogLabel(this, composite::kGrabNotice);
    const SkinBox osk = ReadPlacement(ini, kSection, "CONTROL_OSK");
    m_grabNotice->setGeometry(m_keyField->x(), m_keyField->geometry().bottom() + 2,
                              osk.x + osk.w - m_keyField->x(), 17);
    QFont small = m_grabNotice->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_grabNotice->setFont(small);
    // In the free space right of the on-screen keyboard button, on the key
    // field's row.
    m_keptKeys = new QComboBox(this);
    m_keptKeys->setObjectName(QString::number(composite::kKeptKeyList));
    m_keptKeys->setFocusPolicy(Qt::NoFocus);
    StyleDialogField(m_keptKeys);
    m_keptKeys->setFont(small); // it goes with the line under the field
    const SkinBox keyRow = ReadPlacement(ini, kSection, "FUNC_KEY_INPUT");
    const SkinBox lastTab = ReadPlacement(ini, kSection, "CONTROL_FUNCTION");
    const int keptX = osk.x + osk.w + 6;
    m_keptKeys->setGeometry(keptX, keyRow.y, std::max(0, lastTab.x + lastTab.w - keptX), keyRow.h);
    connect(m_keptKeys, &QComboBox::activated, this, [this](int i) {
        const auto kept = DesktopKeptKeys();
        if (i < 0 || static_cast<size_t>(i) >= kept.size())
            return;
        m_state.ChooseKeptKey(kept[static_cast<size_t>(i)]);
        {
            // The list only picks: it shows its prompt again, the field the key.
            const QSignalBlocker block(m_keptKeys);
            m_keptKeys->setCurrentIndex(-1);
        }
        ShowSingleKeyChoice();
        ShowChanged();
    });
    m_kb = new QCheckBox(this);
    m_kb->setObjectName(QString::number(composite::kKbBox));
    PlaceControl(m_kb, ini, kSection, "FUNC_KEY_RADIO_KB");
    m_mou = new QCheckBox(this);
    m_mou->setObjectName(QString::number(composite::kMouBox));
    PlaceControl(m_mou, ini, kSection, "FUNC_KEY_RADIO_MOU");
    m_mouseList = new QComboBox(this);
    m_mouseList->setObjectName(QString::number(composite::kMouseList));
    PlaceControl(m_mouseList, ini, kSection, "FUNC_KEY_COMBO_MOU");
    m_mediaList = new QComboBox(this);
    m_mediaList->setObjectName(QString::number(composite::kMediaList));
    PlaceControl(m_mediaList, ini, kSection, "FUNC_MEDIA_SELECT");
    m_functionList = new QComboBox(this);
    m_functionList->setObjectName(QString::number(composite::kFunctionList));
    PlaceControl(m_functionList, ini, kSection, "FUNC_FUNCTION_SELECT");
    for (QWidget* field :
         std::initializer_list<QWidget*>{m_keyField, m_kb, m_mou, m_mouseList, m_mediaList, m_functionList})
        StyleDialogField(field);
    // Check boxes used as a radio pair: a click always lands on the clicked one.
    connect(m_kb, &QCheckBox::clicked, this, [this] { OnCommand(composite::kKbBox); });
    connect(m_mou, &QCheckBox::clicked, this, [this] { OnCommand(composite::kMouBox); });
    connect(m_mouseList, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_state.SelectMouseItem(i);
        ShowChanged();
    });
    connect(m_mediaList, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_state.SelectMediaItem(i);
        ShowChanged();
    });
    connect(m_functionList, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_state.SelectFunctionItem(i);
        ShowChanged();
    });

    // Recording takes its keys through the dialog's capture.
    const auto capture = [this](bool on) {
        if (!on) {
            StopCapture();
            return true;
        }
        StartCapture();
        return QWidget::keyboardGrabber() == this;
    };
    m_macroTab = new MacroTab(this, m_store, *m_opts.prompts, capture, m_opts.recordClock);
    m_macroTab->SetEditedHook([this] { ShowChanged(); });
    m_macroTab->Skin(ini);
    m_controlsMade = true;
}

void Velkarn_DlgComposite::SkinForTarget() {
    const std::string& ini = IniPath();
    m_onScreenKeyboard = m_opts.findOnScreenKeyboard();
    for (const CompositeControl& row : CompositeControls()) {
        CPngButton* button = Button(row.id);
        if (!button)
            continue;
        const bool macro2 = m_macroOnly && row.macroOnlyOff;
        const auto& p = Pictures(macro2 ? CompositePictures::kMacroOnly : row.pictures).pictures;
        const bool tab = TabOfButton(row.id).has_value();
        // The active tab keeps its pressed look (the extra look) while its page shows.
        PlaceImageButton(button, ini, kSection, row.skinKey, p[0], p[1], p[2], p[3], tab ? p[2] : p[1]);
        if (row.id == composite::kTitle) {
            button->SetLooks(p[0], p[0], p[0], p[0], p[0], false);
            continue;
        }
        bool enabled = !macro2;
        if (row.id == composite::kOsk && m_onScreenKeyboard.empty())
            enabled = false;
        if (IsMissingPlacement(ReadPlacement(ini, kSection, row.skinKey)))
            enabled = false;
        button->setEnabled(enabled);
    }
    m_macroTab->SkinButtons(ini, Pictures(CompositePictures::kMacro));
}

void Velkarn_DlgComposite::FillLists(int languageIndex) {
    const auto fill = [](QComboBox* list, const QStringList& items, int current) {
        const QSignalBlocker block(list);
        list->clear();
        list->addItems(items);
        list->setCurrentIndex(current);
    };
    QStringList mouse;
    for (const char* key : MouseItemTextKeys())
        mouse << Q(LoadText(key, languageIndex));
    QStringList media;
    for (KeyCode code : MediaKeyTable())
        media << Q(KeyName(code));
    QStringList functions;
    for (const char* key : FunctionNameTable())
        functions << Q(LoadText(key, languageIndex));
    fill(m_mouseList, mouse, m_state.MouseItem());
    fill(m_mediaList, media, m_state.MediaItem());
    fill(m_functionList, functions, m_state.FunctionItem());
}

void Velkarn_DlgComposite::Localise(int languageIndex) {
    for (const CompositeControl& row : CompositeControls()) {
        const QString caption = row.captionKey && !(m_macroOnly && row.macroOnlyOff)
                                    ? Q(LoadText(row.captionKey, languageIndex))
                                    : QString();
        if (QLabel* label = Label(row.id)) {
            label->setText(caption);
            continue;
        }
        CPngButton* button = Button(row.id);
        if (!button)
            continue;
        if (row.captionKey)
            button->setText(caption);
        if (row.tooltipKey)
            button->SetTooltipText(Q(LoadText(row.tooltipKey, languageIndex)), true);
    }
    const QString title = Q(LoadText(CompositeTitleKey(m_macroOnly), languageIndex));
    Button(composite::kTitle)->setText(title);
    setWindowTitle(title);
    m_grabNotice->setText(Q(LoadText("COMPOSITE_PROMPT_NO_GRAB", languageIndex)));
    {
        const QSignalBlocker block(m_keptKeys);
        m_keptKeys->clear();
        for (KeyCode key : DesktopKeptKeys())
            m_keptKeys->addItem(Q(KeyName(key)));
        m_keptKeys->setPlaceholderText(Q(LoadText("COMPOSITE_PROMPT_KEPT_KEYS", languageIndex)));
        m_keptKeys->setCurrentIndex(-1);
    }
    if (m_onScreenKeyboard.empty())
        Button(composite::kOsk)->SetTooltipText(Q(LoadText("COMPOSITE_PROMPT_NO_OSK", languageIndex)), true);
    FillLists(languageIndex);
    ShowSingleKeyChoice();
    m_macroTab->Localise(languageIndex);
}

bool Velkarn_DlgComposite::OnInitDialog() {
    if (!CBaseDialog::OnInitDialog())
        return false;
    if (!LoadPictures(size()))
        return false;
    if (!m_controlsMade)
        CreateControls();
    SkinForTarget();

    // The lists get their items with the texts (Localise, below); the state
    // starts on their first items.
    m_macroTab->LoadMacros();
    m_state.Open(ReadEntry(m_store, m_entryIndex, m_areaOffset), m_entryIndex, m_macroOnly);
    m_macroShown = false;
    m_open = true;
    ShowTab(true);
    m_state.ClearChanged();
    Position();
    Localise(GetLanguageIndex());
    ShowChanged();
    return true;
}

void Velkarn_DlgComposite::ShowTab(bool atOpening) {
    const AssignmentTab tab = m_state.Tab();
    for (const CompositeControl& row : CompositeControls()) {
        if (!row.page)
            continue;
        QWidget* w = Button(row.id) ? static_cast<QWidget*>(Button(row.id)) : Label(row.id);
        if (w)
            w->setVisible(*row.page == tab);
    }
    const bool single = tab == AssignmentTab::kSingleKey;
    for (QWidget* w : std::initializer_list<QWidget*>{m_keyField, m_kb, m_mou, m_mouseList})
        w->setVisible(single);
    // Where no grab can be had the desktop's shortcut keys never arrive:
    // said, rather than leaving the user pressing Super in vain.
    m_grabNotice->setVisible(single && !KeyboardGrabPossible());
    m_keptKeys->setVisible(m_grabNotice->isVisibleTo(this));
    m_mediaList->setVisible(tab == AssignmentTab::kMedia);
    m_functionList->setVisible(tab == AssignmentTab::kFunction);
    m_macroTab->SetVisible(tab == AssignmentTab::kMacro);
    for (AssignmentTab t :
         {AssignmentTab::kSingleKey, AssignmentTab::kMacro, AssignmentTab::kMedia, AssignmentTab::kFunction})
        Button(TabButtonId(t))->SetExtra(t == tab, true);

    if (tab == AssignmentTab::kMacro) {
        StopCapture();
        if (!m_macroShown)
            m_macroTab->Shown(atOpening, m_state.Entry().value);
        m_macroShown = true;
        return;
    }
    m_macroTab->StopRecording();
    if (single) {
        ShowSingleKeyChoice();
        StartCapture();
        return;
    }
    StopCapture();
    const QSignalBlocker media(m_mediaList);
    const QSignalBlocker function(m_functionList);
    m_mediaList->setCurrentIndex(m_state.MediaItem());
    m_functionList->setCurrentIndex(m_state.FunctionItem());
}

void Velkarn_DlgComposite::ShowSingleKeyChoice() {
    const bool mouse = m_state.MouseMode();
    m_kb->setChecked(!mouse);
    m_mou->setChecked(mouse);
    m_keyField->setEnabled(!mouse);
    m_mouseList->setEnabled(mouse);
    {
        const QSignalBlocker block(m_mouseList);
        m_mouseList->setCurrentIndex(m_state.MouseItem());
    }
    const KeyCode key = m_state.FieldKey();
    m_keyField->setText(key == kNoKey ? QString() : Q(KeyName(key)));
}

void Velkarn_DlgComposite::StartCapture() {
    if (!m_capturing) {
        qApp->installEventFilter(this);
        m_capturing = true;
        // Key events come to the dialog from here on whichever child has the
        // focus; whether the window system gives it the whole keyboard is
        // settled by TryGrab.
        grabKeyboard();
    }
    TryGrab();
}

void Velkarn_DlgComposite::TryGrab() {
    if (!m_capturing || m_grabHeld)
        return;
    // An X server refuses the grab for a window not on the screen yet
    // (NotViewable) and while another client holds the keyboard (a menu,
    // the desktop's own shortcut handling): asked again until it holds.
    QWindow* handle = windowHandle();
    const auto hold = [this, handle] {
        return OnX11() ? handle->setKeyboardGrabEnabled(true) : m_inhibitor.Inhibit(handle);
    };
    if (handle && isVisible() && hold()) {
        m_grabHeld = true;
        m_grabRetry->stop();
        return;
    }
    if (KeyboardGrabPossible())
        m_grabRetry->start();
}

void Velkarn_DlgComposite::StopCapture() {
    m_grabRetry->stop();
    if (!m_capturing)
        return;
    qApp->removeEventFilter(this);
    releaseKeyboard();
    m_inhibitor.Release();
    m_grabHeld = false;
    m_capturing = false;
}

bool Velkarn_DlgComposite::eventFilter(QObject* watched, QEvent* event) {
    // Asked again the moment the window system shows the dialog: an X server
    // grants the grab only then, and under Wayland the surface exists from
    // then on, so the compositor hears of it before the dialog is drawn.
    if (m_capturing && ((event->type() == QEvent::Show && watched == this) ||
                        (event->type() == QEvent::Expose && watched == windowHandle())))
        TryGrab();
    if (!m_capturing || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || (widget != this && !isAncestorOf(widget)))
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const std::optional<KeyMessage> message = KeyMessageFromQtEvent(
        key->nativeScanCode(), key->key(), event->type() == QEvent::KeyRelease, key->isAutoRepeat());
    const bool recording = m_macroTab->Recording();
    if (!message) // the release half of an auto-repeat: the key is still down
        return recording || m_state.Capturing();
    if (recording)
        return m_macroTab->RecordKeyEvent(message->virtualKey, message->data, key->timestamp()) !=
               CaptureVerdict::kPass;
    if (!m_state.Capturing())
        return false;
    const CaptureResult result = m_state.OnKeyEvent(message->virtualKey, message->data);
    if (result.verdict == CaptureVerdict::kCapture) {
        ShowSingleKeyChoice();
        ShowChanged();
    }
    return result.verdict != CaptureVerdict::kPass;
}

void Velkarn_DlgComposite::keyPressEvent(QKeyEvent* event) {
    // Only OK, Cancel and the close box end the dialog.
    if (IsEnterOrEscape(event)) {
        event->accept();
        return;
    }
    CBaseDialog::keyPressEvent(event);
}

void Velkarn_DlgComposite::keyReleaseEvent(QKeyEvent* event) {
    if (IsEnterOrEscape(event)) {
        event->accept();
        return;
    }
    CBaseDialog::keyReleaseEvent(event);
}

void Velkarn_DlgComposite::closeEvent(QCloseEvent* event) {
    if (m_open)
        OnCancel();
    event->accept();
}

void Velkarn_DlgComposite::Position() {
    // A Wayland client cannot place its windows: the compositor puts the
    // dialog over its parent window (it is the main window's transient
    // child), which beats a place worked out from positions the program
    // cannot know.
    if (!WindowsPlacedByProgram())
        return;
    QWidget* key =
        parentWidget() ? parentWidget()->findChild<QWidget*>(QString::number(m_controlId)) : nullptr;
    QScreen* screen = key ? key->screen() : (parentWidget() ? parentWidget()->screen() : this->screen());
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const ScreenRect area{available.x(), available.y(), available.width(), available.height()};
    ScreenRect anchor = area;
    if (key) {
        const QPoint topLeft = OnScreenNow(key).value_or(key->mapToGlobal(QPoint(0, 0)));
        anchor = {topLeft.x(), topLeft.y(), key->width(), key->height()};
    }
    const ScreenPoint at = DialogPosition(anchor, width(), height(), area, m_macroOnly || !key);
    move(at.x, at.y);
}

void Velkarn_DlgComposite::OnCommand(int id) {
    RunCommand(id);
    ShowChanged();
}

void Velkarn_DlgComposite::ShowChanged() {
    if (!m_controlsMade)
        return;
    const bool changed = m_open && (m_state.Changed() || m_macroTab->Changed());
    if (CPngButton* apply = Button(composite::kApply))
        apply->setEnabled(changed);
}

void Velkarn_DlgComposite::RunCommand(int id) {
    if (const auto tab = TabOfButton(id)) {
        if (m_state.OnTabButton(*tab))
            ShowTab(false);
        return;
    }
    switch (id) {
    case composite::kKbBox:
        m_state.OnKb();
        ShowSingleKeyChoice();
        break;
    case composite::kMouBox:
        m_state.OnMou();
        ShowSingleKeyChoice();
        break;
    case composite::kClear:
        m_state.OnClear();
        ShowTab(false);
        break;
    case composite::kOsk:
        if (!m_onScreenKeyboard.empty())
            m_opts.startProgram(m_onScreenKeyboard);
        break;
    case composite::kApply:
        Apply();
        break;
    case composite::kOk:
        OnOK();
        break;
    case composite::kCancel:
    case composite::kClose:
        OnCancel();
        break;
    default:
        break;
    }
}

bool Velkarn_DlgComposite::Apply() {
    if (!m_open)
        return false;
    const std::optional<MacroChoice> macro = m_macroTab->ApplyMacros();
    // A message box of the macro part (a delay out of range) runs an event
    // loop in which a keyboard removal closes the dialog: its choice is
    // gone, so nothing more is written.
    if (!m_open)
        return false;
    const EntryFields entry = m_state.BuildEntry(macro, GKeyCodeOfEntry(m_entryIndex));
    if (!ApplyEntry(m_store, m_entryIndex, m_areaOffset, entry)) {
        // The dialog stays with the user's choice, so it can be applied
        // once the keyboard answers again.
        m_opts.prompts->Error(LoadText("KEY_APPLY_FAILED", GetLanguageIndex()));
        ShowChanged();
        return false;
    }
    {
        std::lock_guard lock(m_store.StoreLock());
        if (KeyViewSink* view = m_store.KeyView()) {
            view->RefreshKeyButtons();
            view->SetApplyPending(true);
        }
    }
    m_state.ClearChanged();
    ShowChanged();
    return true;
}

void Velkarn_DlgComposite::ClosingSteps() {
    StopCapture();
    m_macroTab->StopRecording();
    m_macroTab->Close();
    m_state.ClearChanged();
    m_open = false;
}

void Velkarn_DlgComposite::OnOK() {
    if (!m_open || !Apply())
        return;
    ClosingSteps();
    CBaseDialog::OnOK();
}

void Velkarn_DlgComposite::OnCancel() {
    ClosingSteps();
    CBaseDialog::OnCancel();
}

CPngButton* Velkarn_DlgComposite::Button(int id) const {
    auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

QLabel* Velkarn_DlgComposite::Label(int id) const {
    auto it = m_labels.find(id);
    return it == m_labels.end() ? nullptr : it->second;
}

} // namespace velkarn
