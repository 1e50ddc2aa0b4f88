/*
 * Runs one weighing from the moment the dialog is shown: FormShow clears the last result, opens
 * the scale on the terminal's port and starts a 200 ms timer, whose handler asks for a reading.
 * The answer comes back through BalancaLePeso, which either keeps a positive weight in Quant and
 * starts the closing countdown, or shows the scale's state and may arm the reading timer again.
 * ErroBalanca and Quant are the result the caller reads after the dialog closes, so they must be
 * right on each way out, Esc included.
 */
#include "UFBalanca.h"

#include "UDM.h"
#include "UFisDevice.h"
#include "ULog.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPixmap>
#include <QScreen>
#include <QShowEvent>

namespace {

// The display font when installed; otherwise a monospaced stand-in.
QFont FonteDisplay(int pixels) {
    const QString familia = QFontDatabase::families().contains(QStringLiteral("DS-Digital"))
                                ? QStringLiteral("DS-Digital")
                                : QStringLiteral("DejaVu Sans Mono");
    QFont fonte(familia);
    fonte.setPixelSize(pixels);
    fonte.setBold(true);
    return fonte;
}

} // namespace

TfrmBalanca::TfrmBalanca(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_balanca(this) {
    ui.setupUi(this);
    m_balanca.setObjectName(QStringLiteral("Balanca"));
    m_balanca.SetPorta(QStringLiteral("COM1"));
    m_balanca.SetMonitorarBalanca(false);
    m_balanca.SetOnLePeso(
        [this](double Peso, const QByteArray& Resposta) { BalancaLePeso(Peso, Resposta); });
    m_ler.setObjectName(QStringLiteral("Ler"));
    m_ler.setInterval(200);
    m_fecha.setObjectName(QStringLiteral("Fecha"));
    m_fecha.setInterval(1000);
    connect(&m_ler, &QTimer::timeout, this, &TfrmBalanca::LerTimer);
    connect(&m_fecha, &QTimer::timeout, this, &TfrmBalanca::FechaTimer);
    ui.Kilos->setFont(FonteDisplay(56));
    ui.Stat->setFont(FonteDisplay(16));
    ui.sLabelFX1->hide();
    setFixedSize(585, 240);
    FormCreate();
}

TfrmBalanca::~TfrmBalanca() {
    // The global is cleared just when it still points here, so destroying one dialog does not drop
    // the pointer to another.
    if (frmBalanca == this)
        frmBalanca = nullptr;
    m_ler.stop();
    m_fecha.stop();
}

void TfrmBalanca::FormCreate() {
    if (DM)
        DM->ScaleForm(this, false);
    // Centres in the area left free by panels and taskbars. With a free width of 1920 and a window
    // of 585, x is (1920 - 585) / 2 = 667.
    if (QScreen* tela = QGuiApplication::primaryScreen()) {
        const QRect area = tela->availableGeometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
}

void TfrmBalanca::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, such as a restore after minimising; it must
    // not restart the weighing or wipe a weight already read.
    if (!event->spontaneous())
        FormShow();
}

void TfrmBalanca::keyPressEvent(QKeyEvent* event) {
    FormKeyDown(event);
}

void TfrmBalanca::ProcessaMensagens() {
    QCoreApplication::processEvents();
}

void TfrmBalanca::FormShow() {
    if (DM) {
        DM->CriaImg();
        DM->CarregaImagem2(DM->FundoBalanca, *DM->ImgTempCia);
        if (!DM->ImgTempCia->isNull())
            ui.Image1->setPixmap(QPixmap::fromImage(*DM->ImgTempCia));
        DM->DestroyImg();
    }
    m_fecha.stop();
    ErroBalanca = false;
    // Counts one-second ticks: the first two leave 2 and 1 and show the text, the third reaches 0
    // and closes.
    iFecha = 3;
    Quant = velk::Currency();
    ui.Kilos->setText(QStringLiteral("LENDO PESO..."));
    try {
        // The model first: a model change restores the line defaults.
        m_balanca.SetModelo(IndiceBalanca);
        m_balanca.Device()->Baud = BaudBalanca;
        m_balanca.SetPorta(QStringLiteral("COM") + QString::number(PortaBalanca));
        m_balanca.Ativar();
        ProcessaMensagens();
        m_ler.start();
    } catch (const std::exception& e) {
        GravaLog(QStringLiteral("Balança: ") + QString::fromUtf8(e.what()));
        ui.Kilos->setText(QStringLiteral("ERRO BALANÇA"));
        ErroBalanca = true;
        m_fecha.start();
    }
}

void TfrmBalanca::LerTimer() {
    // Stopping first makes the repeating timer act once per reading; BalancaLePeso starts it again
    // when another reading is wanted.
    m_ler.stop();
    try {
        m_balanca.LePeso(1000);
    } catch (const std::exception& e) {
        // The reading ends here; Esc closes the window.
        GravaLog(QStringLiteral("Balança: ") + QString::fromUtf8(e.what()));
    }
}

void TfrmBalanca::BalancaLePeso(double Peso, const QByteArray&) {
    ui.Kilos->setText(QString::number(Peso, 'f', 3).replace(u'.', u',') + QStringLiteral("  KG"));
    ErroBalanca = false;
    if (Peso > 0) {
        // The scale is released before the countdown, so no further reading can replace the weight
        // just accepted.
        m_balanca.Desativar();
        ErroBalanca = false;
        Quant = velk::Currency::DeDouble(Peso);
        m_fecha.start();
        ProcessaMensagens();
        return;
    }
    bool lerDeNovo = true;
    switch (static_cast<int>(m_balanca.UltimoPesoLido())) {
    case -10:
        ui.Kilos->setText(QStringLiteral("Sobrepeso"));
        break;
    case -2:
        ui.Kilos->setText(QStringLiteral("Peso Negativo"));
        break;
    case -1:
        ui.Kilos->setText(QStringLiteral("Peso Instavel"));
        break;
    case 0:
        ui.Kilos->setText(QStringLiteral("LENDO PESO..."));
        lerDeNovo = false;
        break;
    default:
        ui.Kilos->setText(QStringLiteral("LENDO PESO..."));
        break;
    }
    ErroBalanca = true;
    ProcessaMensagens();
    if (lerDeNovo)
        m_ler.start();
    ProcessaMensagens();
}

void TfrmBalanca::FechaTimer() {
    --iFecha;
    if (iFecha > 0) {
        ui.Stat->setText(QStringLiteral("Tecle esc para sair + ") + QString::number(iFecha));
        return;
    }
    m_fecha.stop();
    close();
}

void TfrmBalanca::FormKeyDown(QKeyEvent* Key) {
    if (Key->key() != Qt::Key_Escape)
        return;
    // Esc during the countdown keeps the good weight, since Quant is already positive; before
    // that, it makes the result an error.
    if (Quant.Escalado() <= 0)
        ErroBalanca = true;
    m_ler.stop();
    m_fecha.stop();
    close();
}
