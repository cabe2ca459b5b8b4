#include "frame/DropdownPanel.h"

#include "files/ScreenshotManager.h"
#include "frame/DropHostingView.h"
#include "base/NotificationCenter.h"
#include "frame/PanelContentModel.h"
#include "base/PanelShape.h"
#include "base/PanelState.h"
#include "frame/QmlModule.h"
#include "frame/TypeToNote.h"
#include "platform/Clock.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickView>

#include <algorithm>

namespace {

constexpr TimingCurve revealCurve{0.22, 0.72, 0.18, 1.0};
constexpr TimingCurve hideCurve{0.4, 0.0, 0.3, 1.0};

constexpr double frameInterval = 1.0 / 60.0;

} // namespace

double DropdownPanel::Track::valueAt(double t) const {
    if (!running || duration <= 0 || t >= start + duration)
        return to;
    const double x = std::max(0.0, (t - start) / duration);
    return from + (to - from) * curve.valueAt(x);
}

DropdownPanel::DropdownPanel(platform::Clock& clock, PanelState& state, NotificationCenter& center,
                             TabManagers managers, QObject* parent)
    : PanelWindow(parent), m_clock(clock), m_state(state), m_center(center) {
    registerStowlyQmlModule();
    m_content = new PanelContentModel(m_state, m_center, managers, StowlyTab::clipboard, this);
    m_content->setOnClose([this] { hideAnimated(); });
    // Each showing of the Shots tab clears the screenshot list's count of unseen screenshots, once the list is made.
    if (Lazy<ScreenshotManager>* screenshots = managers.screenshots) {
        connect(m_content, &PanelContentModel::screenshotsViewAppeared, this, [screenshots] {
            if (ScreenshotManager* made = screenshots->ifMade())
                made->setUnseenCount(0);
        });
    }

    m_window = std::make_unique<QQuickView>();
    m_window->setTitle(QStringLiteral("Stowly"));
    m_window->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    QSurfaceFormat format = m_window->format();
    format.setAlphaBufferSize(8);
    m_window->setFormat(format);
    m_window->setColor(Qt::transparent);
    m_window->setResizeMode(QQuickView::SizeRootObjectToView);
    m_window->resize(initialWidth, initialHeight);
    m_window->setMinimumSize(QSize(minimumSide, minimumSide));
    m_window->setInitialProperties({{QStringLiteral("panel"), QVariant::fromValue<QObject*>(this)},
                                    {QStringLiteral("container"), QVariant::fromValue<QObject*>(m_content)}});
    m_window->setSource(QUrl(QStringLiteral("qrc:/Stowly/DropdownPanelView.qml")));
    for (const QQmlError& error : m_window->errors())
        qWarning("DropdownPanel: %s", qPrintable(error.toString()));

    m_host = qobject_cast<DropHostingView*>(m_window->rootObject());
    if (m_host) {
        m_host->onDragEntered = [this](const QStringList&) { m_center.post(Notifications::switchToFileShelf); };
        m_host->onDrop = [this](const QMimeData* data) { return m_dropHandler && m_dropHandler(data); };
    }

    m_window->installEventFilter(this);
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &DropdownPanel::focusWindowChanged);
    connect(m_window.get(), &QWindow::widthChanged, this, &DropdownPanel::applyShape);
    connect(m_window.get(), &QWindow::heightChanged, this, &DropdownPanel::applyShape);
    applyShape();
}

DropdownPanel::~DropdownPanel() {
    if (m_window)
        m_window->removeEventFilter(this);
}

QWindow* DropdownPanel::window() const {
    return m_window.get();
}

bool DropdownPanel::isVisible() const {
    return m_window->isVisible();
}

QRect DropdownPanel::frame() const {
    return m_window->geometry();
}

double DropdownPanel::nowSeconds() const {
    return double(m_clock.now().toMSecsSinceEpoch()) / 1000.0;
}

qreal DropdownPanel::revealProgress() const {
    return m_path.valueAt(nowSeconds());
}

qreal DropdownPanel::contentOpacity() const {
    return m_fade.valueAt(nowSeconds());
}

QRectF DropdownPanel::revealRect() const {
    return PanelShape::revealRect(QRectF(QPointF(0, 0), m_window->size()), revealProgress());
}

void DropdownPanel::beginResize() {
    m_resizeStart = m_window->geometry();
}

void DropdownPanel::resizeBy(int edges, const QPoint& delta) {
    m_window->setGeometry(PanelShape::resized(m_resizeStart, Qt::Edges(edges), delta, m_window->minimumSize()));
}

void DropdownPanel::showAnimated() {
    if (!m_expandedFrame || !m_host)
        return;
    const int generation = ++m_animationGeneration;
    const double t = nowSeconds();
    m_path = {0.0, 1.0, t, revealDuration, revealCurve, true};
    m_fade = {revealFadeFrom, 1.0, t, revealFadeDuration, TimingCurve::easeOut(), true};

    m_window->setGeometry(*m_expandedFrame);
    // The shape goes first so that the window's first picture on screen is already the pill.
    applyShape();
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
    // The window manager hands over the focus later; the panel counts as key from here on, so that whoever
    // reacts to its becoming key does so inside this call.
    becomeKey();
    m_content->appear();

    emit revealChanged();
    startFrames();
    m_clock.after(revealDuration, this, [this, generation] {
        if (m_animationGeneration != generation)
            return;
        m_path.running = false;
        m_fade.running = false;
        emit revealChanged();
        applyShape();
    });
}

void DropdownPanel::hideAnimated() {
    if (!m_host) {
        orderOut();
        return;
    }
    const int generation = ++m_animationGeneration;
    const double t = nowSeconds();
    // Whatever is on screen now, also halfway through an unfold, is where the fold starts.
    const double progress = m_path.valueAt(t);
    const double opacity = m_fade.valueAt(t);
    m_path = {progress, 0.0, t, hideDuration, hideCurve, true};
    m_fade = {opacity, 0.0, t, hideFadeDuration, TimingCurve::easeInOut(), true};
    emit revealChanged();
    applyShape();
    startFrames();
    m_clock.after(hideDuration, this, [this, generation] {
        if (m_animationGeneration != generation)
            return;
        orderOut();
        m_path.set(1.0);
        m_fade.set(1.0);
        emit revealChanged();
        applyShape();
    });
}

void DropdownPanel::orderOut() {
    m_window->hide();
    // Leaving the screen ends key status at once; the window system's own notice of it comes later.
    if (m_isKey)
        resignKey();
}

void DropdownPanel::becomeKey() {
    if (m_isKey)
        return;
    m_isKey = true;
    emit didBecomeKey();
}

void DropdownPanel::resignKey() {
    m_isKey = false;
    // The panel's own reaction runs before anyone else hears of it: by then a click elsewhere has started the
    // fold and the panel still counts as visible.
    if (!hasAttachedWindows())
        hideAnimated();
    emit didResignKey();
}

void DropdownPanel::focusWindowChanged(QWindow* focus) {
    // A menu of ours (the status menu opened over the open panel) grabs the keyboard while it is up, but it is no
    // window the user moved to: the panel stays key and open under it.
    if (focus && focus->type() == Qt::Popup)
        return;
    if (focus == m_window.get()) {
        if (m_window->isVisible())
            becomeKey();
    } else if (m_isKey) {
        resignKey();
    }
}

bool DropdownPanel::hasAttachedWindows() const {
    const auto windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.begin(), windows.end(), [this](const QWindow* w) {
        return w != m_window.get() && w->isVisible() && w->transientParent() == m_window.get();
    });
}

bool DropdownPanel::textFieldFocused() const {
    const QQuickItem* item = m_window->activeFocusItem();
    return item && (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"));
}

bool DropdownPanel::handleTypeToNote(const QKeyEvent* event) {
    if (!typeToNoteAccepts(event->text(), event->modifiers(), textFieldFocused()))
        return false;
    m_state.quickNote(event->text());
    m_center.post(Notifications::switchToNotes);
    return true;
}

bool DropdownPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_window.get())
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress)
        return handleTypeToNote(static_cast<QKeyEvent*>(event));
    // A click on the panel while another window has the focus acts (the click goes on to the content) and also
    // brings the focus back, which not every window manager does for a tool window.
    if (event->type() == QEvent::MouseButtonPress && !m_isKey && m_window->isVisible())
        m_window->requestActivate();
    return false;
}

void DropdownPanel::startFrames() {
    if (!m_frameTimer)
        m_frameTimer = m_clock.schedule(frameInterval, true, this, [this] { frameTick(); });
}

void DropdownPanel::frameTick() {
    emit revealChanged();
    applyShape();
    const double t = nowSeconds();
    const auto over = [t](const Track& track) { return !track.running || t >= track.start + track.duration; };
    if (over(m_path) && over(m_fade)) {
        m_frameTimer->invalidate();
        m_frameTimer.reset();
    }
}

void DropdownPanel::applyShape() {
    // The offscreen platform (headless tests) has no window shapes.
    static const bool shapes = QGuiApplication::platformName() != QLatin1String("offscreen");
    const QRegion shape = PanelShape::roundedRegion(revealRect(), earSize);
    if (shapes && shape != m_window->mask())
        m_window->setMask(shape);
}
