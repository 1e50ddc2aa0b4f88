// Draws the standard skin's pictures and the default logos into Skin/padrao of
// the folder given on the command line, where the upgraded program keeps them
// (pictures at the top of Skin are moved into the shop's own skin at its first
// start). The pictures are plain on purpose: the windows put their own texts
// and controls over them, and some windows take the colour of a panel from the
// picture under it.
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTextStream>

#include <functional>

namespace {

const QColor Fundo(238, 242, 246);
const QColor FundoClaro(248, 250, 252);
const QColor Destaque(36, 92, 150);
const QColor Linha(200, 210, 222);
const QColor Texto(31, 58, 95);

using Desenho = std::function<void(QPainter&, const QRect&)>;

// A soft vertical gradient: light enough for dark text everywhere.
void Base(QPainter& p, const QRect& r) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, FundoClaro);
    g.setColorAt(1, Fundo);
    p.fillRect(r, g);
}

void Moldura(QPainter& p, const QRect& r) {
    p.setPen(QPen(Linha, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(1, 1, -1, -1));
}

// The name of the system, drawn as a word mark.
void Marca(QPainter& p, const QRect& r, const QColor& cor, int pontos, Qt::Alignment alinhamento) {
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    f.setPixelSize(pontos);
    p.setFont(f);
    p.setPen(cor);
    p.drawText(r, alinhamento, QStringLiteral("VELK NFC-e"));
}

bool Grava(const QString& pasta, const QString& nome, const QSize& tamanho, const Desenho& d) {
    QImage img(tamanho, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        d(p, img.rect());
    }
    const QString arquivo = QDir(pasta).filePath(nome);
    if (!img.save(arquivo, "JPG", 92)) {
        QTextStream(stderr) << "não foi possível gravar " << arquivo << '\n';
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "uso: velk-desenha-skin <pasta Skin>\n";
        return 2;
    }
    const QString skin = args[1];
    const QString padrao = QDir(skin).filePath(QStringLiteral("padrao"));
    if (!QDir().mkpath(padrao))
        return 1;

    bool ok = true;
    // Sale screen (1024 x 768): thin lines under the header and above the status line.
    ok &= Grava(padrao, QStringLiteral("fundo.jpg"), {1024, 768}, [](QPainter& p, const QRect& r) {
        Base(p, r);
        p.fillRect(QRect(0, 0, r.width(), 40), FundoClaro);
        p.fillRect(QRect(0, 40, r.width(), 2), Destaque);
        p.fillRect(QRect(0, 682, r.width(), 1), Linha);
        Marca(p, QRect(0, 740, r.width() - 10, 26), Linha.darker(115), 16,
              Qt::AlignRight | Qt::AlignVCenter);
    });
    // Windows drawn over one even colour, with a top accent and a frame.
    const auto janela = [](QPainter& p, const QRect& r) {
        p.fillRect(r, Fundo);
        p.fillRect(QRect(0, 0, r.width(), 4), Destaque);
        Moldura(p, r);
    };
    ok &= Grava(padrao, QStringLiteral("troco.jpg"), {610, 511}, janela);
    ok &= Grava(padrao, QStringLiteral("fechavenda.jpg"), {500, 565}, janela);
    ok &= Grava(padrao, QStringLiteral("balanca.jpg"), {585, 240}, janela);
    ok &= Grava(padrao, QStringLiteral("tef.jpg"), {446, 155}, janela);
    ok &= Grava(padrao, QStringLiteral("tefmenu.jpg"), {420, 360}, janela);
    ok &= Grava(padrao, QStringLiteral("tefentrada.jpg"), {420, 170}, janela);
    ok &= Grava(padrao, QStringLiteral("login.jpg"), {400, 300}, [](QPainter& p, const QRect& r) {
        Base(p, r);
        p.fillRect(QRect(0, 0, r.width(), 4), Destaque);
        Moldura(p, r);
    });
    // The loading panel of the point of sale and of the updater.
    ok &= Grava(padrao, QStringLiteral("carregando.jpg"), {450, 130},
                [](QPainter& p, const QRect& r) {
                    p.fillRect(r, Qt::white);
                    p.fillRect(QRect(0, 0, r.width(), 4), Destaque);
                    Moldura(p, r);
                });
    // Logos: the restaurant screen's and the receipt's (printed in black).
    ok &= Grava(padrao, QStringLiteral("logores.jpg"), {320, 120}, [](QPainter& p, const QRect& r) {
        p.fillRect(r, Qt::white);
        Marca(p, r, Texto, 40, Qt::AlignCenter);
    });
    const auto logo = [](QPainter& p, const QRect& r) {
        p.fillRect(r, Qt::white);
        Marca(p, r, Qt::black, 52, Qt::AlignCenter);
    };
    ok &= Grava(padrao, QStringLiteral("logo_velk.jpg"), {400, 120}, logo);
    return ok ? 0 : 1;
}
