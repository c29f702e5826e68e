/*
 * Keeps the controls for saving images and the settings store in step, in both directions. A
 * user's edit goes through the constructor's write helper into the store; the store's change
 * signal brings the new settings back to load(), which refreshes the controls, the rows'
 * visibility and the example name. The m_loading flag breaks the circle, since filling a control
 * emits the same signals as a user's edit. The folder takes a path of its own: chooseFolder()
 * opens a dialog without waiting, and its answer is written to the store later.
 */
#include "Settings/SaveSettingsView.h"

#include "Output/FilenameTemplate.h"
#include "Output/SaveService.h"
#include "Settings/SettingsControls.h"
#include "Settings/SettingsStore.h"
#include "Support/FileDialogs.h"
#include "Support/TabularLabel.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <cmath>

namespace {
// The slider works in thousandths; the stored quality is continuous.
constexpr int sliderScale = 1000;
} // namespace

// Rounds to a whole percentage: 0.875 becomes 87.5 and shows as "88%", while 0.847 shows as "85%".
QString SaveSettingsView::qualityText(double quality) {
    return QString::number(std::lround(quality * 100)) + QLatin1Char('%');
}

// Renders the template with the current time, so the result goes stale until it is asked for
// again. The extension comes from the chosen format and is not part of the template.
QString SaveSettingsView::example(const AppSettings& settings) {
    return FilenameTemplate::renderNow(settings.filenameTemplate) + QLatin1Char('.') +
           ImageFormats::fileExtension(settings.imageFormat);
}

SaveSettingsView::SaveSettingsView(SettingsStore& store, QWidget* parent)
    : SettingsForm(paneHeight, parent), m_store(store) {
    // The gate for edits made in the controls: while load() fills them, their signals end here and
    // nothing is written back. Each connection below keeps its own copy of this closure, so it may
    // outlive the constructor.
    auto write = [this](auto change) {
        if (!m_loading)
            m_store.update(change);
    };

    SettingsSection* location = addSection(QStringLiteral("Location"));
    auto* folder = new QWidget;
    folder->setObjectName(QStringLiteral("folder"));
    auto* folderLayout = new QHBoxLayout(folder);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    folderLayout->setSpacing(8);
    m_folderIcon = new QLabel;
    m_folderIcon->setFixedSize(16, 16);
    m_folderName = new ElidedLabel;
    m_folderName->setObjectName(QStringLiteral("folderName"));
    m_folderName->setMaximumWidth(260);
    auto* choose = new QPushButton(QStringLiteral("Choose…"));
    choose->setObjectName(QStringLiteral("chooseFolder"));
    folderLayout->addWidget(m_folderIcon);
    folderLayout->addWidget(m_folderName, 1);
    folderLayout->addWidget(choose);
    location->addRow(QStringLiteral("Folder"), folder);
    auto* useDesktop = new QPushButton(QStringLiteral("Use Desktop"));
    useDesktop->setObjectName(QStringLiteral("useDesktop"));
    auto* useDesktopBox = new QWidget;
    auto* useDesktopLayout = new QHBoxLayout(useDesktopBox);
    useDesktopLayout->setContentsMargins(0, 0, 0, 0);
    useDesktopLayout->addWidget(useDesktop);
    useDesktopLayout->addStretch(1);
    // Kept as a member because load() shows the row only while a folder is stored; resetting the
    // path through its button therefore hides the button too.
    m_useDesktopRow = location->addRow(useDesktopBox);
    connect(choose, &QPushButton::clicked, this, &SaveSettingsView::chooseFolder);
    connect(useDesktop, &QPushButton::clicked, this, [write] { write([](AppSettings& s) { s.saveFolderPath.reset(); }); });

    SettingsSection* format = addSection(QStringLiteral("Format"));
    m_format = new QComboBox;
    // The position of an item is its meaning: the handler below uses the index to look into
    // ImageFormats::all, and load() turns the enum value into an index. The items, that list and
    // the enum must keep the same order.
    m_format->addItems({QStringLiteral("PNG"), QStringLiteral("JPEG"), QStringLiteral("HEIC")});
    m_format->setObjectName(QStringLiteral("imageFormat"));
    m_format->setMinimumWidth(150);
    format->addRow(QStringLiteral("Format"), m_format);
    auto* quality = new QWidget;
    auto* qualityLayout = new QHBoxLayout(quality);
    qualityLayout->setContentsMargins(0, 0, 0, 0);
    m_quality = new QSlider(Qt::Horizontal);
    m_quality->setObjectName(QStringLiteral("jpegQuality"));
    // Runs from 300 to 1000, so the lowest quality that can be picked here is 0.3, or 30%.
    m_quality->setRange(int(0.3 * sliderScale), sliderScale);
    m_quality->setMinimumWidth(220);
    m_qualityText = new TabularLabel;
    m_qualityText->setObjectName(QStringLiteral("qualityText"));
    m_qualityText->setFixedWidth(40);
    m_qualityText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    qualityLayout->addWidget(m_quality);
    qualityLayout->addWidget(m_qualityText);
    m_qualityRow = format->addRow(QStringLiteral("Quality"), quality);
    m_downscale = new SettingsToggle;
    m_downscale->setObjectName(QStringLiteral("downscaleToStandardResolution"));
    format->addRow(QStringLiteral("Save HiDPI images at standard resolution (1×)"), m_downscale);
    format->setFooter(QStringLiteral("The 1× option also applies to copying."));
    connect(m_format, &QComboBox::currentIndexChanged, this, [write](int index) {
        write([index](AppSettings& s) { s.imageFormat = ImageFormats::all.at(index); });
    });
    // A slider position of 847 is stored as 0.847.
    connect(m_quality, &QSlider::valueChanged, this, [write](int value) {
        write([value](AppSettings& s) { s.jpegQuality = double(value) / sliderScale; });
    });
    connect(m_downscale, &QAbstractButton::toggled, this,
            [write](bool on) { write([on](AppSettings& s) { s.downscaleToStandardResolution = on; }); });

    SettingsSection* name = addSection(QStringLiteral("File Name"));
    // Listens to textEdited below, which fires for the user's typing but not for setText(), so
    // refilling the field from load() causes no write.
    m_template = new QLineEdit;
    m_template->setObjectName(QStringLiteral("filenameTemplate"));
    m_template->setMinimumWidth(300);
    name->addRow(QStringLiteral("File name"), m_template);
    m_example = new ElidedLabel;
    m_example->setObjectName(QStringLiteral("example"));
    m_example->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_example->setMinimumWidth(300);
    QPalette palette = m_example->palette();
    palette.setColor(QPalette::WindowText, secondaryTextColor(palette));
    m_example->setPalette(palette);
    name->addRow(QStringLiteral("Example"), m_example);
    name->setFooter(QStringLiteral("Tokens: {yyyy} {yy} {MM} {dd} {HH} {mm} {ss}"));
    // Every keystroke is stored; there is no commit step.
    connect(m_template, &QLineEdit::textEdited, this,
            [write](const QString& text) { write([text](AppSettings& s) { s.filenameTemplate = text; }); });

    finishForm();
    // Runs after the controls exist, since it touches them all; the connection that follows
    // repeats it whenever the store reports a change.
    load(m_store.settings());
    connect(&m_store, &SettingsStore::settingsChanged, this, [this](const AppSettings& now) { load(now); });
}

// Copies the settings into the controls. It must not return early between setting and clearing
// m_loading, or later edits by the user would be dropped without a sign.
void SaveSettingsView::load(const AppSettings& s) {
    m_loading = true;
    const QString folder = SaveService::defaultFolder(SaveSettings::from(s));
    m_folderIcon->setPixmap(QFileIconProvider().icon(QFileInfo(folder)).pixmap(16, 16));
    // Shows just the last part of the path, "Pictures" for "/home/me/Pictures". The root "/" has
    // no last part, so there the whole path is shown.
    m_folderName->setFullText(QFileInfo(folder).fileName().isEmpty() ? folder : QFileInfo(folder).fileName());
    // An empty or relative stored path counts as none for saving, and so here.
    m_useDesktopRow->setVisible(s.saveFolderPath.has_value());
    m_format->setCurrentIndex(int(s.imageFormat));
    // PNG is the one format without a quality setting here; the other formats show the slider.
    m_qualityRow->setVisible(s.imageFormat != ImageFormat::png);
    // Only move the slider when the stored value is elsewhere, so dragging
    // it never snaps back to the nearest thousandth.
    if (std::lround(s.jpegQuality * sliderScale) != m_quality->value())
        m_quality->setValue(int(std::lround(s.jpegQuality * sliderScale)));
    // Taken from the stored value, not from the slider: a stored 0.2 reads "20%" although the
    // slider stops at its minimum of 300.
    m_qualityText->setText(qualityText(s.jpegQuality));
    m_downscale->setChecked(s.downscaleToStandardResolution);
    // Setting the text moves the cursor to the end. Since each keystroke comes back here through
    // the store, an unconditional setText() would throw the cursor out of the middle of a name
    // being edited.
    if (m_template->text() != s.filenameTemplate)
        m_template->setText(s.filenameTemplate);
    // Depends on both template and format, so a change to either one has to pass through here.
    m_example->setFullText(example(s));
    m_loading = false;
    update();
}

void SaveSettingsView::chooseFolder() {
    // One chooser at a time: a further click brings the existing one forward. The QPointer turns
    // null once the dialog is destroyed, and the next call then creates a new one.
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    // Window-modal on the settings window: hotkeys and every other window of
    // the application keep working while it is open.
    m_dialog = FileDialogs::chooseFolder(this, SaveService(m_store).defaultFolder());
    connect(m_dialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        if (path.isEmpty())
            return;
        // Writes to the store directly, as this comes from the user and never from load(). The
        // label and icon are not touched here; they follow through the store's change signal.
        m_store.update([&](AppSettings& settings) { settings.saveFolderPath = QFileInfo(path).absoluteFilePath(); });
    });
    // Returns at once, unlike exec(); the choice arrives in the handler above, and a cancelled
    // dialog writes nothing.
    m_dialog->open();
}
