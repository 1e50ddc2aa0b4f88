#include "UDMU.h"

#include "UCaminhos.h"
#include "UDM.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>
#include <stdexcept>

namespace atualizador {

TDMU* DMU = nullptr;

void TDMU::DataModuleCreate() {
    try {
        const QScreen* tela = QGuiApplication::primaryScreen();
        const QSize tamanho = tela ? tela->size() : QSize(1024, 768);
        const TFatoresEscala f = FatoresEscala(tamanho.width(), tamanho.height());
        PW = f.PW;
        PH = f.PH;
        const QString skin = velk::PastaPrograma() + QStringLiteral("Skin/carregando.jpg");
        FundoCarrega = QFileInfo::exists(velk::MapeiaCaminho(skin))
                           ? velk::MapeiaCaminho(skin)
                           : velk::PastaPrograma() + QStringLiteral("Skin/padrao/carregando.jpg");
    } catch (...) {
        // The panel then keeps the design size and whatever was set.
    }
}

void TDMU::ScaleForm(QWidget* F, bool TelaInteira) const {
    // The updater's panel differs from the point of sale's windows: a full
    // screen keeps the design height's proportion and the fonts keep their family.
    TOpcoesEscala opcoes;
    opcoes.FatorUnico = false;
    opcoes.AlturaTelaInteiraPorPH = true;
    opcoes.FonteSegoeUI = false;
    EscalaJanela(F, PW, PH, TelaInteira, opcoes);
}

void TDMU::CriaImg() {
    ImgTempCia = QImage();
}

void TDMU::CarregaImagem2(const QString& Arquivo, QImage& Img) const {
    QImageReader leitor(velk::MapeiaCaminho(Arquivo));
    const QImage original = leitor.read();
    if (original.isNull())
        throw std::runtime_error(
            (Arquivo + QStringLiteral(": ") + leitor.errorString()).toStdString());
    const int largura = Escala(original.width(), PW);
    const int altura = Escala(original.height(), PH);
    Img = original.scaled(qMax(1, largura), qMax(1, altura), Qt::IgnoreAspectRatio,
                          Qt::SmoothTransformation);
}

void TDMU::DestroyImg() {
    ImgTempCia.reset();
}

} // namespace atualizador
