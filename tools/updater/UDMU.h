#pragma once
// Start-up data module of the updater: the screen's scale factors, the path
// of the panel's background picture, the panel's scaling and the picture
// loading at screen scale.
#include <QImage>
#include <QString>
#include <optional>

class QWidget;

namespace atualizador {

class TDMU {
public:
    double PW = 100; // screen width in percent of 1024
    double PH = 100; // screen height in percent of 768
    QString FundoCarrega;
    std::optional<QImage> ImgTempCia; // only between CriaImg and DestroyImg

    // PW and PH from the screen; the background picture of the skin, else the
    // standard skin's (not looked for). Never raises.
    void DataModuleCreate();
    // Fits a window designed for 1024 x 768 to the screen.
    void ScaleForm(QWidget* F, bool TelaInteira) const;
    void CriaImg();
    // The JPEG file at PW percent of its width and PH percent of its height;
    // a missing or unreadable file throws std::runtime_error with the
    // loader's text.
    void CarregaImagem2(const QString& Arquivo, QImage& Img) const;
    void DestroyImg();
};

// The one instance, created by the program start before the panel.
extern TDMU* DMU;

} // namespace atualizador
