/*
 * Builds and paints a permission's onboarding page and keeps it in step with a PermissionModel.
 * The constructor lays out header, status row, steps card and footer from a PermissionCopy, then
 * calls showState, which switches the page between its granted and not granted looks. Changes
 * arrive through isGrantedChanged; button clicks, and Return by way of a click, go out as
 * requestAccess, relaunch or onDone. The model is held by reference, so it must outlive the view.
 */
#include "App/OnboardingView.h"

#include "App/PermissionModel.h"
#include "Support/AppIcon.h"
#include "Support/Drawing.h"
#include "Settings/SettingsForm.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QColor alpha(QColor color, double a) {
    color.setAlphaF(a);
    return color;
}

// Starts from the widget's own font, so family and style follow the application while size and
// weight are set here. The size is in pixels, which keeps it in proportion to the fixed pixel
// margins of the layouts.
QFont sizedFont(const QWidget* w, int pixels, QFont::Weight weight = QFont::Normal) {
    QFont f = w->font();
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

// Changes the WindowText role alone, the one a QLabel draws its text with, and leaves the rest of
// the palette as it was.
void setTextColor(QWidget* w, const QColor& color) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    w->setPalette(p);
}

// The shared background of the status row and the steps card.
void paintCard(QWidget* w) {
    QPainter painter(w);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half-pixel inset puts the centre of the 1-pixel outline on 0.5, so it covers exactly the
    // outermost pixel row. On the bare rectangle, half of the stroke would be clipped and the rest
    // blurred.
    path.addRoundedRect(QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    painter.fillPath(path, alpha(w->palette().color(QPalette::Base), 0.7));
    painter.setPen(QPen(alpha(w->palette().color(QPalette::WindowText), 0.08), 1));
    painter.drawPath(path);
}

class Card final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { paintCard(this); }
};

// A hairline inset from the leading edge.
class Divider final : public QWidget {
public:
    Divider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // 46 is StepRow's left margin, badge and spacing (14 + 20 + 12), so the line starts where
        // the step text starts; change them together. It ends one pixel short of the right edge,
        // clear of the card's outline.
        painter.fillRect(QRect(46, 0, width() - 47, 1), alpha(palette().color(QPalette::WindowText), 0.1));
    }
};

// A numbered badge: digits in the accent colour on a faint accent circle.
class StepNumber final : public QWidget {
public:
    explicit StepNumber(int number) : m_number(number) { setFixedSize(20, 20); }

    // How far below the badge's top its number stands.
    qreal baseline() const {
        // Must use the font paintEvent uses, since it works out where a vertically centred line
        // would stand. With a line height of 14 and an ascent of 11, the result is (20 - 14) / 2 +
        // 11 = 14.
        const QFontMetricsF metrics(numberFont());
        return (height() - metrics.height()) / 2 + metrics.ascent();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = palette().color(QPalette::Highlight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(alpha(accent, 0.14));
        painter.drawEllipse(rect());
        painter.setPen(accent);
        Drawing::drawTabular(painter, QRectF(rect()), Qt::AlignCenter, numberFont(), QString::number(m_number));
    }

private:
    QFont numberFont() const { return sizedFont(this, 11, QFont::DemiBold); }

    int m_number;
};

// The status symbol: a green disc with a check once granted, a dashed ring
// before.
class StatusSymbol final : public QWidget {
public:
    StatusSymbol() { setFixedSize(20, 20); }
    void setGranted(bool granted, const QColor& color) {
        m_granted = granted;
        m_color = color;
        // The two fields are read in paintEvent, so a new state shows up only after this repaint
        // request.
        QWidget::update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF disc = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5); // 17 across
        if (m_granted) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_color);
            painter.drawEllipse(disc);
            QPainterPath check;
            // The disc runs from 1.5 to 18.5 with its centre at 10, so the check goes from (6.1,
            // 10.3) down to (8.9, 13.0) and up to (14.3, 7.2).
            check.moveTo(disc.left() + 4.6, disc.center().y() + 0.3);
            check.lineTo(disc.left() + 7.4, disc.center().y() + 3.0);
            check.lineTo(disc.right() - 4.2, disc.center().y() - 2.8);
            painter.setPen(QPen(Qt::white, 1.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(check);
        } else {
            QPen dashed(m_color, 1.4, Qt::CustomDashLine, Qt::RoundCap);
            // Dash lengths count in pen widths: 1.6 × 1.4 gives a dash of 2.24 pixels and 1.9 ×
            // 1.4 a gap of 2.66. The round caps reach 0.7 into the gap from both sides, leaving
            // about 1.26 visible.
            dashed.setDashPattern({1.6, 1.9});
            painter.setPen(dashed);
            // Drawn inwards by half the pen width, so the ring's outer edge matches the filled
            // disc and the symbol keeps its size when the state changes.
            painter.drawEllipse(disc.adjusted(0.7, 0.7, -0.7, -0.7));
        }
    }

private:
    bool m_granted = false;
    QColor m_color;
};

// Gives a footer button its full-width look. A prominent one takes the accent through its palette
// rather than a style sheet, so the platform style still draws it.
void makeLarge(QPushButton* button, bool prominent) {
    button->setMinimumHeight(32);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont f = button->font();
    f.setPixelSize(13);
    f.setWeight(prominent ? QFont::DemiBold : QFont::Normal);
    button->setFont(f);
    if (prominent) {
        QPalette p = button->palette();
        p.setColor(QPalette::Button, p.color(QPalette::Highlight));
        p.setColor(QPalette::ButtonText, p.color(QPalette::HighlightedText));
        button->setPalette(p);
    }
}

} // namespace

AppGlyph::AppGlyph(QWidget* parent) : QWidget(parent) {
    setFixedSize(104, 104);
    // The glow is a blurred shadow of whatever the icon leaves opaque, shifted down 6 pixels. The
    // widget owns the effect once it is set.
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(alpha(palette().color(QPalette::Highlight), 0.3));
    shadow->setBlurRadius(36);
    shadow->setOffset(0, 6);
    setGraphicsEffect(shadow);
}

void AppGlyph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    AppIcon::icon().paint(&painter, rect());
}

// Lays out badge and text in two columns whose top margins line up the first baselines. The text
// passes through PermissionCopy::stepHtml, which escapes it, before the label reads it as rich
// text.
StepRow::StepRow(int number, const QString& text, QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 11, 14, 11);
    layout->setSpacing(12);
    auto* badge = new StepNumber(number);
    m_text = new QLabel(PermissionCopy::stepHtml(text));
    m_text->setTextFormat(Qt::RichText);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setFont(sizedFont(this, 13));
    // The number stands on the first line of the text: whichever of the two
    // would stand higher moves down.
    const qreal offset = QFontMetricsF(m_text->font()).ascent() - badge->baseline();
    // Margins are whole pixels, so the distance is rounded and the sign of offset picks the
    // column. With a text ascent of 13 and a badge baseline of 14, offset is -1: the text moves
    // down by 1 and the badge stays.
    const int shift = int(std::lround(std::abs(offset)));
    auto* badgeColumn = new QVBoxLayout;
    badgeColumn->setContentsMargins(0, offset > 0 ? shift : 0, 0, 0);
    badgeColumn->addWidget(badge);
    // Takes up the spare height when the text wraps, so the badge stays beside the first line
    // instead of drifting to the middle.
    badgeColumn->addStretch(1);
    auto* textColumn = new QVBoxLayout;
    textColumn->setContentsMargins(0, offset < 0 ? shift : 0, 0, 0);
    textColumn->addWidget(m_text);
    layout->addLayout(badgeColumn);
    layout->addLayout(textColumn, 1);
}

// An empty onDone is allowed: the done button then does nothing. The copy is moved into m_copy
// first, so everything below reads the member and not the parameter.
OnboardingView::OnboardingView(PermissionModel& permission, PermissionCopy copy, std::function<void()> onDone,
                               QWidget* parent)
    : QWidget(parent), m_permission(permission), m_copy(std::move(copy)) {
    // The width is fixed while the height has just a lower bound, so longer or wrapped texts can
    // make the page taller but not wider.
    setFixedWidth(viewWidth);
    setMinimumHeight(viewHeight);
    const QColor secondary = secondaryTextColor(palette());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QVBoxLayout;
    header->setContentsMargins(32, 44, 32, 26);
    header->setSpacing(16);
    header->addWidget(new AppGlyph, 0, Qt::AlignHCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto* title = new QLabel(m_copy.title);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(sizedFont(this, 24, QFont::DemiBold));
    title->setAlignment(Qt::AlignHCenter);
    auto* message = new QLabel(m_copy.message);
    message->setObjectName(QStringLiteral("message"));
    message->setTextFormat(Qt::PlainText);
    message->setFont(sizedFont(this, 13));
    message->setAlignment(Qt::AlignHCenter);
    message->setWordWrap(true);
    setTextColor(message, secondary);
    texts->addWidget(title);
    texts->addWidget(message);
    header->addLayout(texts);
    column->addLayout(header);

    auto* middle = new QVBoxLayout;
    middle->setContentsMargins(32, 0, 32, 0);
    middle->setSpacing(12);
    auto* statusRow = new Card;
    statusRow->setFixedHeight(44);
    auto* statusLayout = new QHBoxLayout(statusRow);
    statusLayout->setContentsMargins(14, 0, 14, 0);
    statusLayout->setSpacing(10);
    m_statusIcon = new StatusSymbol;
    auto* name = new QLabel(m_copy.permissionName);
    name->setFont(sizedFont(this, 13, QFont::Medium));
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setFont(sizedFont(this, 12, QFont::Medium));
    statusLayout->addWidget(m_statusIcon);
    statusLayout->addWidget(name);
    statusLayout->addStretch(1);
    statusLayout->addWidget(m_status);
    middle->addWidget(statusRow);

    auto* stepsCard = new Card;
    auto* stepsLayout = new QVBoxLayout(stepsCard);
    stepsLayout->setContentsMargins(0, 0, 0, 0);
    stepsLayout->setSpacing(0);
    // Steps count from 1 on the badge but from 0 in the list. A divider goes before every row
    // except the first, so three steps get two lines, and an empty list leaves an empty card.
    for (int i = 0; i < m_copy.steps.size(); ++i) {
        if (i > 0)
            stepsLayout->addWidget(new Divider);
        auto* row = new StepRow(i + 1, m_copy.steps.at(i));
        m_steps.append(row);
        stepsLayout->addWidget(row);
    }
    // The effect covers the card with all its rows, so showState can dim the steps with one value
    // instead of recolouring labels and badges.
    m_stepsOpacity = new QGraphicsOpacityEffect(stepsCard);
    stepsCard->setGraphicsEffect(m_stepsOpacity);
    middle->addWidget(stepsCard);
    column->addLayout(middle);

    column->addSpacing(20);
    // Extra height gathers here, which keeps the buttons at the bottom edge when the view is
    // taller than its contents.
    column->addStretch(1);

    auto* footer = new QVBoxLayout;
    footer->setContentsMargins(32, 0, 32, 28);
    footer->setSpacing(10);
    m_request = new QPushButton(m_copy.requestTitle);
    m_request->setObjectName(QStringLiteral("request"));
    makeLarge(m_request, true);
    connect(m_request, &QPushButton::clicked, this, [this] { m_permission.requestAccess(); });
    footer->addWidget(m_request);
    // Without needsRelaunch both pointers stay null, and callers of relaunchButton() and
    // relaunchNote() get null too. They are created together, so showState tests one for both.
    if (m_copy.needsRelaunch) {
        m_relaunch = new QPushButton(QStringLiteral("Relaunch Corvilant"));
        m_relaunch->setObjectName(QStringLiteral("relaunch"));
        makeLarge(m_relaunch, false);
        connect(m_relaunch, &QPushButton::clicked, this, [this] { m_permission.relaunch(); });
        footer->addWidget(m_relaunch);
        m_relaunchNote = new QLabel(QStringLiteral("Corvilant checks the session again when it restarts."));
        m_relaunchNote->setFont(sizedFont(this, 11));
        m_relaunchNote->setAlignment(Qt::AlignHCenter);
        m_relaunchNote->setContentsMargins(0, 2, 0, 0);
        setTextColor(m_relaunchNote, tertiaryTextColor(palette()));
        footer->addWidget(m_relaunchNote);
    }
    m_done = new QPushButton(m_copy.doneTitle);
    m_done->setObjectName(QStringLiteral("done"));
    makeLarge(m_done, true);
    connect(m_done, &QPushButton::clicked, this, [onDone = std::move(onDone)] {
        if (onDone)
            onDone();
    });
    footer->addWidget(m_done);
    column->addLayout(footer);

    // The signal reports changes alone, so the state at construction has to be applied by hand.
    // That call comes last because showState uses the status row, the opacity effect and the
    // buttons built above.
    connect(&m_permission, &PermissionModel::isGrantedChanged, this, [this](bool granted) { showState(granted); });
    showState(m_permission.isGranted());
}

// The wrapped labels make the height depend on the width, so the layout is asked at viewWidth. A
// need of 540 gives 560, a need of 610 gives 610. Hidden buttons take no room in a layout, so the
// answer also depends on the state showState applied last.
int OnboardingView::fittingHeight() const {
    // Wider fonts than the design's may need more room than 560; never less.
    const int needed = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(viewWidth)
                                                     : layout()->totalSizeHint().height();
    return std::max(viewHeight, needed);
}

double OnboardingView::stepsOpacity() const {
    return m_stepsOpacity->opacity();
}

// Asks the model rather than the buttons, so the answer holds even while the window is hidden and
// isVisible() would be false for both.
QPushButton* OnboardingView::defaultButton() const {
    return m_permission.isGranted() ? m_done : m_request;
}

// Applies one state to the whole page. It sets every property for both values of granted, so it
// can be called repeatedly and in either direction when access is lost again.
void OnboardingView::showState(bool granted) {
    const QColor green(52, 168, 83);
    // The cast is sound because the constructor stores a StatusSymbol here; the header holds a
    // plain QWidget pointer since that type is local to this source.
    static_cast<StatusSymbol*>(m_statusIcon)->setGranted(granted, granted ? green : secondaryTextColor(palette()));
    m_status->setText(granted ? QStringLiteral("Allowed") : QStringLiteral("Not allowed yet"));
    setTextColor(m_status, granted ? green : secondaryTextColor(palette()));
    m_stepsOpacity->setOpacity(granted ? 0.45 : 1.0);
    m_request->setVisible(!granted);
    if (m_relaunch) {
        m_relaunch->setVisible(!granted);
        m_relaunchNote->setVisible(!granted);
    }
    m_done->setVisible(granted);
    // Marks the button that is drawn as the default. Acting on Return is a QDialog feature, and
    // this view is a plain QWidget, so keyPressEvent does that part and must agree through
    // defaultButton.
    m_request->setDefault(!granted);
    m_done->setDefault(granted);
}

void OnboardingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    // An accent glow from the top edge.
    QRadialGradient glow(QPointF(width() / 2.0, 0), 320);
    // The gradient's radius equals the height of the filled strip, so the glow has faded out at
    // its lower edge and leaves no seam. At the top corners of a 480 wide view, 240 from the
    // centre, a quarter of the strength remains, about 0.04.
    glow.setColorAt(0, alpha(palette().color(QPalette::Highlight), 0.16));
    glow.setColorAt(1, Qt::transparent);
    painter.fillRect(QRect(0, 0, width(), 320), glow);
}

void OnboardingView::mousePressEvent(QMouseEvent* event) {
    // The window moves by dragging its background, not only its title bar.
    if (event->button() == Qt::LeftButton && window()->windowHandle()) {
        // The window system carries out the drag from here, so no move or release handling is
        // needed. The handle is null until the native window exists, hence the test above.
        window()->windowHandle()->startSystemMove();
        return;
    }
    QWidget::mousePressEvent(event);
}

void OnboardingView::keyPressEvent(QKeyEvent* event) {
    // The Enter key on the number pad reports KeypadModifier, which is masked out so that it
    // counts as a plain press. Return with Ctrl, Shift or Alt goes on to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // A click() takes the same path as the mouse, including the connected slots, so keyboard
        // and pointer cannot behave differently.
        defaultButton()->click();
        return;
    }
    QWidget::keyPressEvent(event);
}
