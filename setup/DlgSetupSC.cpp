/*
 * Edits the product (engine tool) list, the per-sensor inspection settings of the chosen product,
 * and a few station options, in one fixed-size dialog. The constructor only builds the controls.
 * Initialize copies the station config into the option controls and calls LoadProductList.
 * LoadProductList fills both lists and both product combos from the web database profile, then
 * SelectRow shows the chosen row and calls ShowSensorSettings for its Top sensor. Product and
 * sensor changes go through free functions that write to both the web and bridge profiles; the
 * page reloads only when the web write applied. m_currentProduct, m_selectedRow and m_currentTime
 * tie the selection to later saves.
 */
#include "setup/DlgSetupSC.h"

#include "app/AddressRules.h"
#include "app/DebugLog.h"
#include "app/NameRules.h"
#include "app/StationConfig.h"
#include "app/StationDialogs.h"
#include "display/DlgMain.h"
#include "display/Label.h"
#include "setup/PageControls.h"
#include "setup/SystemSettingsRules.h"
#include "setup/UnchangedRows.h"
#include "storage/DbRow.h"
#include "storage/ProductTable.h"
#include "storage/SensorColumns.h"
#include "storage/SensorTable.h"
#include "storage/StationStorage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QTableWidget>

namespace {

const QColor kHeaderBackground(0, 150, 192);
// Y positions of the three section headers (Engine, sensor, other settings); each section's
// controls start just below its 30-pixel header, e.g. the sensor header at 310 and its first group
// at 345.
constexpr int kSectionY[3] = {0, 310, 850};

// The returned item is owned by the table once passed to setItem; only the number and time columns
// are centred.
QTableWidgetItem* Cell(const QString& text, bool centred = false) {
    auto* item = new QTableWidgetItem(text);
    if (centred) {
        item->setTextAlignment(Qt::AlignCenter);
    }
    return item;
}

// A missing item reads as an empty string, so an empty cell or a row past the end gives "" (and
// toInt() of it gives 0) instead of a null dereference.
QString CellText(const QTableWidget* list, int row, int column) {
    const QTableWidgetItem* item = list->item(row, column);
    return item != nullptr ? item->text() : QString();
}

// findText gives -1 when the text is absent, so an unknown value leaves the box with nothing
// chosen rather than keeping the previous choice.
void SelectText(QComboBox* box, const QString& text) {
    box->setCurrentIndex(box->findText(text));
}

// Tenths of a second shown with one decimal, e.g. 15 gives "1.5 초"; the same text is used to fill
// and to look up, so lookups match exactly.
QString TenthsText(int tenths) {
    return QString::asprintf("%.1f 초", tenths / 10.0);
}

QString SoftwareName() {
    return QString::fromUtf8(kDefaultSoftwareTitle);
}

const QString kProductCaption = QStringLiteral("제품설정");

// A name that cannot be written as typed is refused before anything is written.
bool NameAccepted(const NameField& field, const QString& name) {
    // CheckName yields a refusal only when the name cannot be written; its text is shown under the
    // product caption.
    if (const auto refusal = CheckName(field, name)) {
        ShowMessage(kProductCaption, refusal->text);
        return false;
    }
    return true;
}

}  // namespace

// Controls start unfilled from the database; Initialize loads the config and the product list.
CDlgSetupSC::CDlgSetupSC(SetupStation station, QWidget* parent)
    : QDialog(parent), m_station(std::move(station)) {
    setObjectName(QStringLiteral("CDlgSetupSC"));
    setWindowTitle(QStringLiteral("시스템 상세설정"));
    setFixedSize(kWidth, kHeight);
    CreateControls();
}

// Every button is kept in m_buttons so Button() can find it again by caption.
QPushButton* CDlgSetupSC::AddButton(QWidget* parent, const QString& caption, const QRect& where) {
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(where);
    // Enter in an edit box must not press a button of this page.
    button->setAutoDefault(false);
    m_buttons.push_back(button);
    return button;
}

// Linear search by visible caption; the first button with that text wins, and nullptr comes back
// when none has it.
QPushButton* CDlgSetupSC::Button(const QString& caption) const {
    for (QPushButton* button : m_buttons) {
        if (button->text() == caption) {
            return button;
        }
    }
    return nullptr;
}

// Builds all three sections at absolute positions: products at y 35 to 305, sensor settings from
// 345, station options from 885.
void CDlgSetupSC::CreateControls() {
    const QString headers[3] = {QStringLiteral("  Engine 설정"), QStringLiteral("  센서 설정"),
                                QStringLiteral("  기타 설정")};
    for (int i = 0; i < 3; ++i) {
        auto* header = new CLabel(headers[i], this);
        header->setGeometry(0, kSectionY[i], kWidth, 30);
        header->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        header->SetFontName(QStringLiteral("Tahoma")).SetFontSize(20).SetFontBold(true);
        header->SetTextColor(Qt::white).SetBkColor(kHeaderBackground);
    }

    // Products.
    page_controls::Label(QStringLiteral("* Engine List (Vorn Server)"), this, {10, 35, 360, 22});
    // Column 0 is blank and zero-wide, so the tool, product name and time are columns 2, 3 and 4,
    // which SelectRow and CopyToCheckedProducts read.
    m_engineList =
        page_controls::List(this, {10, 58, 360, 245},
                            {QString(), QStringLiteral("번호"), QStringLiteral("Tool(Org)"),
                             QStringLiteral("Tool + Option"), QStringLiteral("검사시간")},
                            {0, 70, 100, 100, 85});
    // A selection by the operator (click or arrow keys); the page's own selection is quiet. The
    // current cell a list takes with the focus selects nothing.
    connect(m_engineList, &QTableWidget::itemSelectionChanged, this, [this] {
        // The row of the first selected cell is taken as the chosen product.
        const QList<QTableWidgetItem*> selected = m_engineList->selectedItems();
        if (!selected.isEmpty()) {
            SelectRow(selected.first()->row());
        }
    });
    page_controls::Label(QStringLiteral("* Engine Tool List"), this, {380, 35, 360, 22});
    // No hidden column here: column 0 holds the number and the checkbox, and the product name is
    // column 2, one less than in the engine list.
    m_toolList = page_controls::List(this, {380, 58, 360, 210},
                                     {QStringLiteral("번호"), QStringLiteral("Tool(Org)"),
                                      QStringLiteral("Tool + Option"), QStringLiteral("검사시간")},
                                     {70, 100, 100, 85});
    connect(AddButton(this, QStringLiteral("전체선택"), {380, 272, 115, 32}), &QPushButton::clicked,
            this, [this] { CheckAllTools(true); });
    connect(AddButton(this, QStringLiteral("전체해제"), {502, 272, 115, 32}), &QPushButton::clicked,
            this, [this] { CheckAllTools(false); });
    // Copies the selected product's sensor settings onto every checked row of the tool list.
    connect(AddButton(this, QStringLiteral("업데이트"), {625, 272, 115, 32}), &QPushButton::clicked,
            this, &CDlgSetupSC::CopyToCheckedProducts);

    QGroupBox* product =
        page_controls::Group(QStringLiteral("제품 설정"), {755, 35, 515, 270}, this);
    page_controls::Label(QStringLiteral("1. Tool(Org)"), product, {15, 28, 140, 28});
    // Editable so a new tool name can be typed before Add.
    m_baseTool = page_controls::Combo(product, {160, 28, 220, 28});
    m_baseTool->setEditable(true);
    page_controls::Label(QStringLiteral("2. Tool + Option"), product, {15, 64, 140, 28});
    m_product = page_controls::Combo(product, {160, 64, 220, 28});
    m_product->setEditable(true);
    page_controls::Label(QStringLiteral("3. 검사시간 "), product, {15, 100, 140, 28});
    m_time = page_controls::Combo(product, {160, 100, 220, 28});
    // Item i stands for i + kFirstInspectionTime_s seconds; AddProduct and SaveProduct convert the
    // index back with that offset, e.g. with a first value of 3, index 2 means 5 s.
    for (int s = kFirstInspectionTime_s; s <= kLastInspectionTime_s; ++s) {
        m_time->addItem(QStringLiteral("%1 초").arg(s));
    }
    // No time is chosen until a row is selected; CheckProductFields refuses while the index is -1.
    m_time->setCurrentIndex(-1);
    page_controls::Label(QStringLiteral("4. Default IP "), product, {15, 136, 140, 28});
    m_defaultIp = page_controls::Edit(product, {160, 136, 220, 28});
    // Clears any input mask from the edit so an address can be typed freely; CheckProductFields
    // checks it instead.
    m_defaultIp->setInputMask(QString());
    connect(AddButton(product, QStringLiteral("초기화"), {395, 28, 105, 32}), &QPushButton::clicked,
            this, &CDlgSetupSC::ResetFields);
    connect(AddButton(product, QStringLiteral("추가"), {15, 220, 88, 36}), &QPushButton::clicked,
            this, &CDlgSetupSC::AddProduct);
    connect(AddButton(product, QStringLiteral("저장"), {113, 220, 88, 36}), &QPushButton::clicked,
            this, &CDlgSetupSC::SaveProduct);
    connect(AddButton(product, QStringLiteral("삭제"), {211, 220, 88, 36}), &QPushButton::clicked,
            this, &CDlgSetupSC::DeleteProduct);
    connect(AddButton(product, QStringLiteral("전체삭제"), {309, 220, 100, 36}),
            &QPushButton::clicked, this, &CDlgSetupSC::DeleteAllProducts);

    // The sensor row.
    QGroupBox* sensor =
        page_controls::Group(QStringLiteral("1. 센서 선택"), {10, 345, 360, 65}, this);
    m_top = page_controls::Radio(QStringLiteral("Top"), sensor, {15, 28, 100, 28});
    m_bottom = page_controls::Radio(QStringLiteral("Bottom"), sensor, {125, 28, 100, 28});
    // Switching sensor reloads that sensor's stored settings for the current product, replacing
    // any unsaved edits on the page.
    connect(m_top, &QRadioButton::clicked, this,
            [this] { ShowSensorSettings(m_currentProduct, QString::fromLatin1(kSensorTop)); });
    connect(m_bottom, &QRadioButton::clicked, this,
            [this] { ShowSensorSettings(m_currentProduct, QString::fromLatin1(kSensorBottom)); });

    QGroupBox* focus =
        page_controls::Group(QStringLiteral("2. 집중 검사 옵션"), {10, 415, 360, 175}, this);
    page_controls::Label(QStringLiteral("- 초기 검사 예외시간 : "), focus, {15, 28, 170, 28});
    m_initialException = page_controls::Combo(focus, {190, 28, 150, 28});
    page_controls::Label(QStringLiteral("- 집중 검사 시간 :"), focus, {15, 64, 170, 28});
    m_focusTime = page_controls::Combo(focus, {190, 64, 150, 28});
    page_controls::Label(QStringLiteral("- 집중 검사 옵션 :"), focus, {15, 100, 170, 28});
    m_focusOption = page_controls::Combo(focus, {190, 100, 150, 28});
    page_controls::Label(QStringLiteral("- Block Gain :"), focus, {15, 136, 170, 28});
    m_blockGain = page_controls::Combo(focus, {190, 136, 150, 28});

    QGroupBox* range =
        page_controls::Group(QStringLiteral("1) 주파수대역"), {380, 345, 420, 65}, this);
    m_range25k = page_controls::Radio(QStringLiteral("25Khz"), range, {15, 28, 120, 28});
    m_range100k = page_controls::Radio(QStringLiteral("100Khz"), range, {145, 28, 120, 28});
    // The range radios only mark the choice and retitle the filter-range group; nothing is written
    // until the sensor save.
    connect(m_range25k, &QRadioButton::clicked, this, [this] { ChooseFrequencyRange(0); });
    connect(m_range100k, &QRadioButton::clicked, this, [this] { ChooseFrequencyRange(1); });
    m_frequencyGroup = page_controls::Group(
        QStringLiteral("2) Filter Frequency Range (100Hz ~ 24,000Hz)"), {380, 415, 420, 65}, this);
    m_freqMin = page_controls::Edit(m_frequencyGroup, {15, 28, 150, 28});
    page_controls::Label(QStringLiteral("~"), m_frequencyGroup, {175, 28, 20, 28});
    m_freqMax = page_controls::Edit(m_frequencyGroup, {200, 28, 150, 28});
    QGroupBox* distance = page_controls::Group(QStringLiteral("3) Distance(100mm ~ 3,500mm)"),
                                               {380, 485, 420, 60}, this);
    m_distance = page_controls::Edit(distance, {15, 25, 150, 28});
    QGroupBox* acoustic = page_controls::Group(
        QStringLiteral("4) Acoustic Image Display Level(10dB ~ 100dB)"), {380, 550, 420, 60}, this);
    m_acousticLevel = page_controls::Edit(acoustic, {15, 25, 150, 28});
    QGroupBox* beamforming =
        page_controls::Group(QStringLiteral("5) Beamforming Filter"), {380, 615, 420, 60}, this);
    m_beamformingOn = page_controls::Radio(QStringLiteral("On"), beamforming, {15, 25, 100, 28});
    m_beamformingOff = page_controls::Radio(QStringLiteral("Off"), beamforming, {125, 25, 100, 28});
    // Beamforming On also enables the count box, Off disables it.
    connect(m_beamformingOn, &QRadioButton::clicked, this, [this] { ChooseBeamforming(true); });
    connect(m_beamformingOff, &QRadioButton::clicked, this, [this] { ChooseBeamforming(false); });
    QGroupBox* count =
        page_controls::Group(QStringLiteral("6) Beamforming Count"), {380, 680, 420, 60}, this);
    m_beamformingCount = page_controls::Combo(count, {15, 25, 150, 28});

    m_stageLabel = page_controls::Label(QStringLiteral("- 검사단계 :  필터갯수 조정"), this,
                                        {10, 600, 360, 28});
    m_gainLabel = page_controls::Label(QStringLiteral("- 검사옵션 :  실제 검사 레벨 조정"), this,
                                       {10, 632, 360, 28});

    // Five filter groups stacked 100 px apart: y = 345 + 100·k, so filter #5 sits at 745.
    for (int k = 0; k < 5; ++k) {
        QGroupBox* filter =
            page_controls::Group(QStringLiteral("%1) Frequency Filter #%1").arg(k + 1),
                                 {810, 345 + 100 * k, 460, 95}, this);
        page_controls::Label(QStringLiteral("- Freq.Range"), filter, {15, 25, 100, 26});
        m_filterMin[k] = page_controls::Edit(filter, {115, 25, 110, 26});
        page_controls::Label(QStringLiteral("~"), filter, {230, 25, 15, 26});
        m_filterMax[k] = page_controls::Edit(filter, {245, 25, 110, 26});
        page_controls::Label(QStringLiteral("- Alram Level"), filter, {15, 58, 100, 26});
        m_filterLevel[k] = page_controls::Edit(filter, {115, 58, 110, 26});
        // Shows the gain and inspection level of each filter, written by ShowSensorSettings.
        m_filterText[k] = page_controls::Label(QString(), filter, {230, 58, 225, 26});
    }

    // Station options.
    QGroupBox* debug =
        page_controls::Group(QStringLiteral("1.Debug Option"), {10, 885, 300, 65}, this);
    m_debugTop = new QCheckBox(QStringLiteral(" Top"), debug);
    m_debugTop->setGeometry(15, 28, 100, 28);
    m_debugBottom = new QCheckBox(QStringLiteral("  Bottom"), debug);
    m_debugBottom->setGeometry(125, 28, 120, 28);
    // Only the Top debug flag is saved; SaveStationOptions reads m_debugTop alone.
    m_debugBottom->setEnabled(false);
    QGroupBox* filterDisplay =
        page_controls::Group(QStringLiteral("2.Filter Display"), {320, 885, 240, 65}, this);
    m_filterDisplayOn = page_controls::Radio(QStringLiteral("On"), filterDisplay, {15, 28, 90, 28});
    m_filterDisplayOff =
        page_controls::Radio(QStringLiteral("Off"), filterDisplay, {115, 28, 90, 28});
    QGroupBox* audio =
        page_controls::Group(QStringLiteral("3.Audio Level"), {570, 885, 200, 65}, this);
    m_audioLevel = page_controls::Combo(audio, {15, 28, 150, 28});
    // Items -5 to 5, so item index = Audio_Shift + 5; Initialize and SaveStationOptions use that
    // offset, e.g. -2 is index 3.
    for (int v = -5; v <= 5; ++v) {
        m_audioLevel->addItem(QString::number(v));
    }
    QGroupBox* moving =
        page_controls::Group(QStringLiteral("1.Moving Option"), {780, 885, 200, 65}, this);
    m_movingOption = page_controls::Combo(moving, {15, 28, 150, 28});
    // Items -10 to 10, so item index = Moving_Option + 10.
    for (int v = -10; v <= 10; ++v) {
        m_movingOption->addItem(QString::number(v));
    }
    // Hidden and disabled, but SaveStationOptions still writes its index back, so the value loaded
    // by Initialize is kept on save.
    m_movingOption->setEnabled(false);
    moving->hide();
    QGroupBox* logo = page_controls::Group(QString(), {780, 885, 200, 65}, this);
    m_logo1 = page_controls::Radio(QString(), logo, {15, 28, 60, 28});
    m_logo2 = page_controls::Radio(QString(), logo, {85, 28, 60, 28});
    logo->hide();
    // Saves the shown sensor's settings, then the station options below.
    connect(AddButton(this, QStringLiteral("센서정보 및 기타옵션 저장"), {990, 885, 280, 40}),
            &QPushButton::clicked, this, &CDlgSetupSC::SaveSensorSettings);
    // Closes the dialog through accept; this button writes nothing itself.
    connect(AddButton(this, QStringLiteral("확인"), {990, 935, 280, 50}), &QPushButton::clicked,
            this, &QDialog::accept);
}

// Fills the option controls from the station config, then loads the product list, which also
// selects a row.
void CDlgSetupSC::Initialize() {
    const StationConfig& config = m_station.main.Config();
    // Config value to item index: Audio_Shift 0 becomes index 5.
    m_audioLevel->setCurrentIndex(config.Audio_Shift + 5);
    (config.Filter_Display == 1 ? m_filterDisplayOn : m_filterDisplayOff)->setChecked(true);
    m_debugTop->setChecked(config.Inspection_Debug_Flag_Sensor == 1);
    m_movingOption->setCurrentIndex(config.Moving_Option + 10);
    m_defaultIp->setText(config.Sensor_Default_Ip);
    LoadProductList();
}

// A failed load leaves the lists and combos as they were. Otherwise both lists and both combos are
// rebuilt in step, so row i of each list and index i of each combo describe the same product.
void CDlgSetupSC::LoadProductList() {
    const auto products = ::LoadProductList(m_station.main.Storage().profiles().web());
    if (!products) {
        return;
    }
    {
        // Without the blocker, clearing and refilling the engine list would fire the selection
        // handler and call SelectRow mid-rebuild.
        const QSignalBlocker quietEngines(m_engineList);
        m_engineList->setRowCount(0);
        m_toolList->setRowCount(0);
        m_baseTool->clear();
        m_product->clear();
        for (int i = 0; i < static_cast<int>(products->size()); ++i) {
            const ProductListRow& row = (*products)[i];
            // Shown numbers are 1-based; row indices stay 0-based.
            const QString number = QString::number(i + 1);
            const QString time = QString::number(row.time);
            m_engineList->insertRow(i);
            m_engineList->setItem(i, 0, Cell(QString()));
            m_engineList->setItem(i, 1, Cell(number, true));
            m_engineList->setItem(i, 2, Cell(row.reserved_str_01));
            m_engineList->setItem(i, 3, Cell(row.product_name));
            m_engineList->setItem(i, 4, Cell(time, true));
            m_toolList->insertRow(i);
            QTableWidgetItem* check = Cell(number, true);
            // Every reload leaves all rows unchecked, so checks do not survive a reload.
            check->setFlags(check->flags() | Qt::ItemIsUserCheckable);
            check->setCheckState(Qt::Unchecked);
            m_toolList->setItem(i, 0, check);
            m_toolList->setItem(i, 1, Cell(row.reserved_str_01));
            m_toolList->setItem(i, 2, Cell(row.product_name));
            m_toolList->setItem(i, 3, Cell(time, true));
            m_baseTool->addItem(row.reserved_str_01);
            m_product->addItem(row.product_name);
            // The row whose name matches m_currentProduct becomes the selection (the last one if
            // names repeat); with no match m_selectedRow keeps its old value.
            if (row.product_name == m_currentProduct) {
                m_selectedRow = i;
            }
        }
    }
    // Runs after the blocker has ended, so it acts once on the finished list.
    SelectRow(m_selectedRow);
}

// Reads the chosen product from the list's cells, not from the database. Any row outside the list,
// such as -1 or any row of an empty list, clears the selection, the product fields and the sensor
// page.
void CDlgSetupSC::SelectRow(int row) {
    if (row < 0 || row >= m_engineList->rowCount()) {
        m_selectedRow = -1;
        m_engineList->clearSelection();
        m_baseTool->setCurrentIndex(-1);
        m_product->setCurrentIndex(-1);
        m_time->setCurrentIndex(-1);
        ShowSensorSettings(QString(), QString());
        return;
    }
    m_selectedRow = row;
    // selectRow runs under its own blocker and only when needed, so it does not re-enter SelectRow
    // through the selection handler.
    if (m_engineList->currentRow() != row) {
        const QSignalBlocker quiet(m_engineList);
        m_engineList->selectRow(row);
    }
    SelectText(m_baseTool, CellText(m_engineList, row, 2));
    SelectText(m_product, CellText(m_engineList, row, 3));
    // Time in whole seconds from column 4; a non-numeric cell gives 0.
    m_currentTime = CellText(m_engineList, row, 4).toInt();
    // A time outside the combo's items leaves no time chosen.
    SelectText(m_time, QStringLiteral("%1 초").arg(m_currentTime));
    // Later sensor saves and copies use this name, so it must follow the selected row.
    m_currentProduct = CellText(m_engineList, row, 3);
    // A new selection always opens on the Top sensor.
    ShowSensorSettings(m_currentProduct, QString::fromLatin1(kSensorTop));
}

// Empties every sensor field and the five combos (leaving their index at -1), and resets the
// radios to Top, 25 kHz and beamforming off with the count disabled.
void CDlgSetupSC::ClearSensorPage() {
    for (QLineEdit* edit : {m_freqMax, m_freqMin, m_distance, m_acousticLevel}) {
        edit->clear();
    }
    for (int k = 0; k < 5; ++k) {
        m_filterMin[k]->clear();
        m_filterMax[k]->clear();
        m_filterLevel[k]->clear();
        m_filterText[k]->clear();
    }
    m_stageLabel->clear();
    m_gainLabel->clear();
    m_top->setChecked(true);
    m_range25k->setChecked(true);
    m_frequencyGroup->setTitle(QStringLiteral("2) Filter Frequency Range (100Hz ~ 24,000Hz)"));
    for (QComboBox* box :
         {m_initialException, m_focusTime, m_focusOption, m_blockGain, m_beamformingCount}) {
        box->clear();
    }
    m_beamformingOff->setChecked(true);
    m_beamformingCount->setEnabled(false);
}

// Items are tenths up to m_currentTime seconds. The exception box starts at 0, so its index equals
// the tenths; the focus box starts at 1, so its index is tenths - 1. For a 5 s product, 51 and 50
// items.
void CDlgSetupSC::FillTimeBoxes() {
    m_initialException->clear();
    for (int i = 0; i <= m_currentTime * 10; ++i) {
        m_initialException->addItem(TenthsText(i));
    }
    m_focusTime->clear();
    for (int i = 1; i <= m_currentTime * 10; ++i) {
        m_focusTime->addItem(TenthsText(i));
    }
}

// Both names empty clears the page. If the row cannot be loaded, the page keeps what it showed
// before.
void CDlgSetupSC::ShowSensorSettings(const QString& product, const QString& sensorType) {
    if (product.isEmpty() && sensorType.isEmpty()) {
        ClearSensorPage();
        return;
    }
    const auto row = LoadSensorRow(m_station.main.Storage().profiles().web(), product, sensorType,
                                   QStringLiteral("제품설정"));
    if (!row) {
        return;
    }
    using namespace SensorColumn;
    // Each value is an integer read from the row by column position.
    auto value = [&row](int position) { return DbInt(*row, position); };
    auto filterValue = [&](int k, int offset) {
        // Filter k's columns start at first_filter + filter_stride·k, plus the offset of the
        // wanted field.
        return value(first_filter + filter_stride * k + offset);
    };
    m_freqMax->setText(QString::number(value(freq_max)));
    m_freqMin->setText(QString::number(value(freq_min)));
    m_distance->setText(QString::number(value(distance)));
    m_acousticLevel->setText(QString::number(value(acoustic_level)));
    // With the offset at 0, the inspection level saved for a filter equals its alarm level.
    m_gainOffset = 0;
    m_gainLabel->setText(QStringLiteral("- 검사옵션 : 0 / 실제 검사 레벨 Gain = %1").arg(0));
    for (int k = 0; k < 5; ++k) {
        m_filterMax[k]->setText(QString::number(filterValue(k, filter_freq_max)));
        m_filterMin[k]->setText(QString::number(filterValue(k, filter_freq_min)));
        m_filterLevel[k]->setText(QString::number(filterValue(k, filter_level)));
        m_filterText[k]->setText(QStringLiteral("dB  *Gain=%1dB / 검사레벨 %2dB")
                                     .arg(0)
                                     .arg(filterValue(k, filter_inspection_level)));
    }
    (sensorType == QLatin1String(kSensorBottom) ? m_bottom : m_top)->setChecked(true);
    // The time boxes must be filled before the stored values are looked up in them, since
    // SelectText searches their items.
    FillTimeBoxes();
    // Reserved 4 holds the exception time in tenths and reserved 1 the focus time in tenths; 15
    // selects "1.5 초" in each.
    SelectText(m_initialException, TenthsText(value(reservedInt(4))));
    SelectText(m_focusTime, TenthsText(value(reservedInt(1))));
    // Reserved 3 equal to 1 means 100 kHz; any other value shows 25 kHz.
    ChooseFrequencyRange(value(reservedInt(3)) == 1 ? 1 : 0);
    m_stageLabel->setText(QStringLiteral("- 검사단계 : 3단계 / 실제 검사 필터 숫자 = %1EA").arg(3));
    m_focusOption->clear();
    for (int n = 1; n <= 200; ++n) {
        m_focusOption->addItem(QStringLiteral("%1EA").arg(n));
    }
    // Reserved 2 is a 0-based index shown one higher: 0 selects "1EA".
    SelectText(m_focusOption, QStringLiteral("%1EA").arg(value(reservedInt(2)) + 1));
    m_blockGain->clear();
    for (int dB = 0; dB <= 15; ++dB) {
        m_blockGain->addItem(QStringLiteral("%1 dB").arg(dB));
    }
    // The block gain index equals its dB value, 0 to 15.
    SelectText(m_blockGain, QStringLiteral("%1 dB").arg(value(reservedInt(6))));
    // Reserved 8 equal to 1 turns beamforming on; any other value turns it off.
    ChooseBeamforming(value(reservedInt(8)) == 1);
    m_beamformingCount->clear();
    for (int n = 3; n <= 20; ++n) {
        m_beamformingCount->addItem(QStringLiteral("%1EA").arg(n));
    }
    // Reserved 9 is an index counted from 3: 0 selects "3EA", 17 selects "20EA".
    SelectText(m_beamformingCount, QStringLiteral("%1EA").arg(value(reservedInt(9)) + 3));
}

// Only clears the product fields and sets Filter Display off on screen; nothing is saved and the
// sensor page stays.
void CDlgSetupSC::ResetFields() {
    m_baseTool->setCurrentIndex(-1);
    m_product->setCurrentIndex(-1);
    m_time->setCurrentIndex(-1);
    m_filterDisplayOff->setChecked(true);
}

// Checks in order: tool, product, time, name encodings, then the default address. Stops at the
// first refusal with its message and hands back the trimmed tool and product text.
bool CDlgSetupSC::CheckProductFields(QString& baseTool, QString& product) {
    baseTool = m_baseTool->currentText().trimmed();
    product = m_product->currentText().trimmed();
    if (baseTool.isEmpty()) {
        ShowMessage(QStringLiteral("제품설정"), QStringLiteral("'1.Tool(Org)'를 선택해 주세요"));
        return false;
    }
    if (product.isEmpty()) {
        ShowMessage(QStringLiteral("제품설정"), QStringLiteral("'2.Tool + Option' 입력해 주세요"));
        return false;
    }
    if (m_time->currentIndex() < 0) {
        ShowMessage(QStringLiteral("제품설정"), QStringLiteral("검사시간을 선택해 주세요"));
        return false;
    }
    if (!NameAccepted(name_fields::kBaseTool, baseTool) ||
        !NameAccepted(name_fields::kProductName, product)) {
        return false;
    }
    // Both operations take the camera address over.
    if (const auto refusal = CheckAddress(m_defaultIp->text(), AddressKind::Ipv4)) {
        ShowMessage(QStringLiteral("4. Default IP"), refusal->text);
        return false;
    }
    return true;
}

void CDlgSetupSC::AddProduct() {
    QString baseTool;
    QString product;
    if (!CheckProductFields(baseTool, product)) {
        return;
    }
    // Item index back to seconds, using the same offset the time combo was filled with.
    const int time = m_time->currentIndex() + kFirstInspectionTime_s;
    const StationDbProfiles& profiles = m_station.main.Storage().profiles();
    const AddProductOutcome outcome =
        ::AddProduct(profiles.web(), profiles.bridge(), product, baseTool, time);
    // A name already in either database stops the add, and the message names which database has
    // it.
    if (outcome.existing()) {
        ShowMessage(kProductCaption,
                    QStringLiteral("'%1'은(는) 이미 등록된 제품명입니다 (%2 데이터베이스).")
                        .arg(product, outcome.existingInWeb && outcome.existingInBridge
                                          ? QStringLiteral("Web, Bridge")
                                      : outcome.existingInWeb ? QStringLiteral("Web")
                                                              : QStringLiteral("Bridge")));
        return;
    }
    // Without the web write nothing further happens here; the list is not reloaded.
    if (!outcome.webApplied) {
        return;
    }
    // Set before the reload so LoadProductList selects the new row and SelectRow takes its time
    // and name.
    m_currentProduct = product;
    m_currentTime = time;
    LoadProductList();
    // SelectRow resets m_currentProduct to whatever row ends up selected, so a different name here
    // means the new product was not found in the reloaded list.
    if (m_currentProduct != product) {
        // The list has no row of that name: the page must not go on with the row it had, or
        // the next save would write another product.
        DebugLog(QStringLiteral("[Product] '%1' was added but is not in the list").arg(product));
        SelectRow(-1);
        ShowMessage(
            kProductCaption,
            QStringLiteral("추가한 제품 '%1'을(를) 목록에서 찾을 수 없습니다.").arg(product));
        return;
    }
    const QString address = m_defaultIp->text().trimmed();
    // The address goes into the station config as well as into the new sensor row.
    m_station.main.Config().Sensor_Default_Ip = address;
    // The new product gets a Top sensor row with its time in tenths, e.g. 5 s gives 50.
    CreateSensorRow(profiles.web(), profiles.bridge(), product, QString::fromLatin1(kSensorTop),
                    time * 10, address);
    ShowSensorSettings(product, QString::fromLatin1(kSensorTop));
    ShowMessage(QStringLiteral("[Tool 등록]"),
                QStringLiteral("'센서정보' 설정 후 '%1'를 재시작 해 주세요.").arg(SoftwareName()));
}

// Confirmation comes before validation, so a refused field is reported only after the operator
// agreed.
void CDlgSetupSC::SaveProduct() {
    if (!AskYesNo(QStringLiteral("[주의]제품정보 데이터 수정"),
                  QStringLiteral("제품정보를 수정하시겠습니까?"))) {
        return;
    }
    QString baseTool;
    QString product;
    if (!CheckProductFields(baseTool, product)) {
        return;
    }
    // The config address is updated before the write and stays updated even if the write fails.
    m_station.main.Config().Sensor_Default_Ip = m_defaultIp->text().trimmed();
    const StationDbProfiles& profiles = m_station.main.Storage().profiles();
    const DualWriteOutcome outcome =
        ::SaveProduct(profiles.web(), profiles.bridge(), product, baseTool,
                      m_time->currentIndex() + kFirstInspectionTime_s);
    ReportUnchangedRows(kProductCaption, QStringLiteral("'%1' 제품정보 저장").arg(product),
                        outcome);
    // Reloads only when the web write applied; the reload reselects m_currentProduct if it is
    // still listed.
    if (outcome.webApplied) {
        LoadProductList();
    }
}

// The product name is read from the combo text, which may be typed rather than chosen.
void CDlgSetupSC::DeleteProduct() {
    if (!AskYesNo(QStringLiteral("[주의]제품정보 데이터 삭제"),
                  QStringLiteral("제품정보를 삭제하시겠습니까?"))) {
        return;
    }
    const QString product = m_product->currentText().trimmed();
    if (product.isEmpty()) {
        ShowMessage(QStringLiteral("제품설정"), QStringLiteral("제품명을 선택해 주세요"));
        return;
    }
    // "e😀" would be written as "e?" and delete a product of that name.
    if (!NameAccepted(name_fields::kProductName, product)) {
        return;
    }
    const StationDbProfiles& profiles = m_station.main.Storage().profiles();
    const DualWriteOutcome outcome = ::DeleteProduct(profiles.web(), profiles.bridge(), product);
    // A reported outcome that left the web rows unchanged ends here without reloading.
    if (ReportUnchangedRows(kProductCaption, QStringLiteral("'%1' 제품정보 삭제").arg(product),
                            outcome) &&
        outcome.webUnchanged()) {
        return;
    }
    if (!outcome.webApplied) {
        return;
    }
    // No row can match the cleared name (unless a product has an empty name), so the reload
    // selects row 0, or clears the page if the list is now empty.
    m_selectedRow = 0;
    m_currentProduct.clear();
    LoadProductList();
    ShowMessage(QStringLiteral("[Tool 삭제]"),
                QStringLiteral("'%1'를 재시작 해 주세요.").arg(SoftwareName()));
}

// Same flow as DeleteProduct, but for every product at once; the inspection time is reset too.
void CDlgSetupSC::DeleteAllProducts() {
    if (!AskYesNo(QStringLiteral("[주의]제품정보 데이터 삭제"),
                  QStringLiteral("제품정보를 모두 삭제하시겠습니까?"))) {
        return;
    }
    const StationDbProfiles& profiles = m_station.main.Storage().profiles();
    const DualWriteOutcome outcome = ::DeleteAllProducts(profiles.web(), profiles.bridge());
    if (ReportUnchangedRows(kProductCaption, QStringLiteral("제품정보 전체삭제"), outcome) &&
        outcome.webUnchanged()) {
        return;
    }
    if (!outcome.webApplied) {
        return;
    }
    m_selectedRow = 0;
    m_currentProduct.clear();
    m_currentTime = 0;
    LoadProductList();
    ShowMessage(QStringLiteral("[Tool 전체삭제]"),
                QStringLiteral("'%1'를 재시작 해 주세요.").arg(SoftwareName()));
}

// setChecked does not emit clicked, so this can be called from the radio handlers and from loading
// without looping.
void CDlgSetupSC::ChooseFrequencyRange(int range) {
    (range == 1 ? m_range100k : m_range25k)->setChecked(true);
    m_frequencyGroup->setTitle(
        range == 1 ? QStringLiteral("2) Filter Frequency Range (100Hz ~ 90,000Hz)")
                   : QStringLiteral("2) Filter Frequency Range (100Hz ~ 24,000Hz)"));
}

void CDlgSetupSC::ChooseBeamforming(bool on) {
    (on ? m_beamformingOn : m_beamformingOff)->setChecked(true);
    m_beamformingCount->setEnabled(on);
}

// Relies on every row having a column 0 item, which LoadProductList always creates.
void CDlgSetupSC::CheckAllTools(bool checked) {
    for (int row = 0; row < m_toolList->rowCount(); ++row) {
        m_toolList->item(row, 0)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
}

// Reads the page as it stands into the values that CheckSensorSettings checks and the save writes;
// each filter is kept as max, min, level.
SensorSettingsValues CDlgSetupSC::SensorValues() const {
    SensorSettingsValues values;
    values.freq_range = m_range100k->isChecked() ? 1 : 0;
    values.freq_max = DecimalFromEdit(m_freqMax->text());
    values.freq_min = DecimalFromEdit(m_freqMin->text());
    values.distance = DecimalFromEdit(m_distance->text());
    values.acoustic_level = DecimalFromEdit(m_acousticLevel->text());
    for (int k = 0; k < 5; ++k) {
        values.filters[k] = {DecimalFromEdit(m_filterMax[k]->text()),
                             DecimalFromEdit(m_filterMin[k]->text()),
                             DecimalFromEdit(m_filterLevel[k]->text())};
    }
    values.initial_exception_index = m_initialException->currentIndex();
    values.focus_time_index = m_focusTime->currentIndex();
    values.focus_option_index = m_focusOption->currentIndex();
    values.block_gain_index = m_blockGain->currentIndex();
    // A page with neither radio checked reports kNotChosen.
    values.beamforming_index = m_beamformingOn->isChecked()    ? 1
                               : m_beamformingOff->isChecked() ? 0
                                                               : SensorSettingsValues::kNotChosen;
    values.beamforming_count_index = m_beamformingCount->currentIndex();
    return values;
}

// Confirms, collects and checks the values, refuses an unwritable or empty current product name,
// writes both databases, reloads the page when the web write applied, and saves the station
// options when the databases were reached.
void CDlgSetupSC::SaveSensorSettings() {
    if (!AskYesNo(QStringLiteral("[주의]센서정보 수정"),
                  QStringLiteral("센서정보를 수정하시겠습니까?"))) {
        return;
    }
    // The sensor type follows the radio; Top is assumed unless Bottom is checked.
    const QString sensorType =
        QString::fromLatin1(m_bottom->isChecked() ? kSensorBottom : kSensorTop);
    const SensorSettingsValues values = SensorValues();
    if (const auto failure = CheckSensorSettings(values)) {
        ShowMessage(failure->caption, failure->text);
        return;
    }
    // No row chosen: the statement would look for a product without a name.
    if (!NameAccepted(name_fields::kProductName, m_currentProduct)) {
        return;
    }
    SensorSettingsUpdate update;
    update.product_name = m_currentProduct;
    update.sensor_type = sensorType;
    // The focus index is stored as tenths: index 14 is "1.5 초" and is stored as 15.
    update.reserved_int_01 = values.focus_time_index + 1;
    update.reserved_int_02 = values.focus_option_index;
    update.reserved_int_03 = values.freq_range;
    update.reserved_int_04 = values.initial_exception_index;
    update.reserved_int_06 = values.block_gain_index;
    // Reserved 7 and the inspection mode are always written as fixed values.
    update.reserved_int_07 = 0;
    update.reserved_int_08 = values.beamforming_index;
    update.reserved_int_09 = values.beamforming_count_index;
    update.inspection_mode = 1;
    update.freq_max = values.freq_max;
    update.freq_min = values.freq_min;
    update.distance = values.distance;
    update.acoustic_level = values.acoustic_level;
    for (int k = 0; k < 5; ++k) {
        // Inspection level = alarm level + m_gainOffset; ShowSensorSettings sets the offset to 0,
        // so a level of 40 is saved as 40 and 40.
        update.filters[k] = {values.filters[k].freq_max, values.filters[k].freq_min,
                             values.filters[k].level, values.filters[k].level + m_gainOffset};
    }
    const StationDbProfiles& profiles = m_station.main.Storage().profiles();
    const DualWriteOutcome outcome =
        ::SaveSensorSettings(profiles.web(), profiles.bridge(), update);
    ReportUnchangedRows(kProductCaption,
                        QStringLiteral("'%1' %2 센서정보 저장").arg(m_currentProduct, sensorType),
                        outcome);
    if (outcome.webApplied) {
        // Reloading shows what the database now holds, not what was typed.
        ShowSensorSettings(m_currentProduct, sensorType);
    }
    // Station options are saved whenever a connection was made, even if the web rows were not
    // changed.
    if (outcome.connected) {
        SaveStationOptions();
    }
}

// Moving option and debug flag are applied first. An invalid audio choice then returns after that
// first ApplyConfig, so the audio level and filter display are not saved.
void CDlgSetupSC::SaveStationOptions() {
    StationConfig& config = m_station.main.Config();
    const int moving = m_movingOption->currentIndex();
    if (moving < 0 || moving >= m_movingOption->count()) {
        ShowMessage(QStringLiteral("Tool"), QStringLiteral("Moving Option을 정확히 선택해 주세요"));
        return;
    }
    // Item index back to the config value: index 10 is 0.
    config.Moving_Option = moving - 10;
    config.Inspection_Debug_Flag_Sensor = m_debugTop->isChecked() ? 1 : 0;
    m_station.main.ApplyConfig();
    // The title refresh is optional and called only when the station provides it.
    if (m_station.refreshTitle) {
        m_station.refreshTitle();
    }
    const int audio = m_audioLevel->currentIndex();
    if (audio < 0 || audio >= m_audioLevel->count()) {
        ShowMessage(QStringLiteral("Tool"), QStringLiteral("Audio Level를 정확히 선택해 주세요"));
        return;
    }
    config.Audio_Shift = audio - 5;
    if (m_filterDisplayOn->isChecked()) {
        config.Filter_Display = 1;
    } else if (m_filterDisplayOff->isChecked()) {
        config.Filter_Display = 0;
    } else {
        // With neither radio checked, the message is shown but the audio level is still applied
        // below.
        ShowMessage(QStringLiteral("제품설정"),
                    QStringLiteral("Filter Display 옵션을 선택해 주세요"));
    }
    m_station.main.ApplyConfig();
}

// Copies the sensor settings of the selected engine row onto each checked tool row, matched by
// product name, through the web profile only.
void CDlgSetupSC::CopyToCheckedProducts() {
    const QString source =
        m_selectedRow >= 0 ? CellText(m_engineList, m_selectedRow, 3) : QString();
    std::vector<int> checked;
    for (int row = 0; row < m_toolList->rowCount(); ++row) {
        if (m_toolList->item(row, 0)->checkState() == Qt::Checked) {
            checked.push_back(row);
        }
    }
    if (checked.empty()) {
        ShowMessage(QStringLiteral("[주의]Tool 정보 업데이트"),
                    QStringLiteral("업데이트 항목을 체크해 주세요.!!!"));
        return;
    }
    // No selected row: there is nothing to copy from.
    if (!NameAccepted(name_fields::kProductName, source)) {
        return;
    }
    if (!AskYesNo(QStringLiteral("[주의]Tool 정보 업데이트"),
                  QStringLiteral("%1개의 Tool 정보 업데이트를 업데이트 하시겠습니까?")
                      .arg(checked.size()))) {
        return;
    }
    // Only the web profile is written by the copy.
    const DbProfile web = m_station.main.Storage().profiles().web();
    QStringList unchanged;
    for (const int row : checked) {
        const QString target = CellText(m_toolList, row, 2);
        // One arg() call: a name holding "%3" must not take the next value's place.
        DebugLog(QStringLiteral("[Source Index = %1, %2][Target Index : %3] Check = %4, %5")
                     .arg(QString::number(m_selectedRow), source, QString::number(row),
                          QString::number(1), target));
        const CopyOutcome copied = CopySensorSettings(web, source, target);
        // A copy that worked but touched no rows means the target had no sensor row; it is listed
        // for the operator. Failed copies are not listed here.
        if (copied && copied.rows == 0) {
            unchanged << target;
        }
    }
    if (!unchanged.isEmpty()) {
        ShowMessage(QStringLiteral("[주의]Tool 정보 업데이트"),
                    QStringLiteral("센서정보가 없어 업데이트되지 않은 Tool: %1")
                        .arg(unchanged.join(QStringLiteral(", "))));
    }
}

// Keys claimed by SwallowPageKey never reach QDialog; QDialog's own handling, such as Escape
// rejecting the dialog, applies only to keys it lets through.
void CDlgSetupSC::keyPressEvent(QKeyEvent* event) {
    if (page_controls::SwallowPageKey(event)) {
        return;
    }
    QDialog::keyPressEvent(event);
}
