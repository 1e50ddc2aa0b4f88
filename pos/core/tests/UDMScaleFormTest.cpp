// Fitting a window designed for 1024 x 768 to the screen: every rule checked
// on one test window, by a table of the expected sizes, places and fonts.
#include "UDM.h"
#include "UImageList.h"
#include "VelkTeste.h"
#include "ui_EscalaTeste.h"

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// The test window as a window of the system builds it before scaling: the
// design of the .ui, the grid's columns, two status-bar panels and the
// restaurant tables' pictures.
class TFrmEscalaTeste : public QMainWindow {
public:
    TFrmEscalaTeste() {
        ui.setupUi(this);
        ui.Grade->setColumnWidth(0, 50);
        ui.Grade->setColumnWidth(1, 80);
        const int larguras[2] = {150, 233};
        for (int i = 0; i < 2; ++i) {
            auto* painel = new QLabel(i == 0 ? QStringLiteral("Usuário: MARIA")
                                             : QStringLiteral("Empresa: MERCADO MODELO"),
                                      ui.SB);
            painel->setObjectName(QStringLiteral("SBPainel%1").arg(i));
            painel->setFixedWidth(larguras[i]);
            ui.SB->addWidget(painel);
        }
        Imagens = new TImageList(this, 45, 30);
        Imagens->setObjectName(QStringLiteral("ImagensMesas"));
    }
    QLabel* Painel(int i) const { return findChild<QLabel*>(QStringLiteral("SBPainel%1").arg(i)); }

    Ui::TFrmEscalaTeste ui;
    TImageList* Imagens = nullptr;
};

struct Medidas {
    QSize janela;
    int fonteJanela, fonteBtnOk, fonteBtnSair, fonteGrade, fonteNegrito, fonteSimples;
    int alturaTopo;
    QRect btnOk;
    QRect btnSair;
    int larguraEsquerdo;
    QRect grade, negrito, simples;
    int coluna0, coluna1;
    int painel0, painel1;
    int imagensLargura, imagensAltura;

    bool operator==(const Medidas&) const = default;
};

std::ostream& operator<<(std::ostream& s, const QRect& r) {
    return s << '(' << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height() << ')';
}

std::ostream& operator<<(std::ostream& s, const Medidas& m) {
    return s << "janela " << m.janela.width() << 'x' << m.janela.height() << " fontes "
             << m.fonteJanela << '/' << m.fonteBtnOk << '/' << m.fonteBtnSair << '/' << m.fonteGrade
             << '/' << m.fonteNegrito << '/' << m.fonteSimples << " topo " << m.alturaTopo << " ok "
             << m.btnOk << " sair " << m.btnSair << " esquerdo " << m.larguraEsquerdo << " grade "
             << m.grade << " negrito " << m.negrito << " simples " << m.simples << " colunas "
             << m.coluna0 << '/' << m.coluna1 << " painéis " << m.painel0 << '/' << m.painel1
             << " imagens " << m.imagensLargura << 'x' << m.imagensAltura;
}

// The pixels a font is drawn with.
int Pixels(const QWidget* w) {
    return QFontInfo(w->font()).pixelSize();
}

Medidas Mede(const TFrmEscalaTeste& j) {
    return {j.size(),
            Pixels(&j),
            Pixels(j.ui.BtnOk),
            Pixels(j.ui.BtnSair),
            Pixels(j.ui.Grade),
            Pixels(j.ui.RotuloNegrito),
            Pixels(j.ui.RotuloSimples),
            j.ui.PainelTopo->height(),
            j.ui.BtnOk->geometry(),
            j.ui.BtnSair->geometry(),
            j.ui.PainelEsquerdo->width(),
            j.ui.Grade->geometry(),
            j.ui.RotuloNegrito->geometry(),
            j.ui.RotuloSimples->geometry(),
            j.ui.Grade->columnWidth(0),
            j.ui.Grade->columnWidth(1),
            j.Painel(0)->width(),
            j.Painel(1)->width(),
            j.Imagens->Width(),
            j.Imagens->Height()};
}

struct Caso {
    const char* nome;
    double pw, ph;
    Medidas esperado;
};

// The arithmetic of the rules, value by value (halves to even). One factor,
// the smaller of PW and PH, for the window, its controls and their fonts; a
// font is drawn with the design's pixels times the factor, rounded down (the
// design's 10 points are 13 pixels at 96 dpi, the grid's 8 points 11).
const Caso Casos[] = {
    {"150",
     150,
     150,
     {{960, 720},          // 640 x 480 by 150
      19,                  // window font: 13 px -> 19.5 -> 19
      19,                  // a button whose font sets only bold: once, from 13
      19,                  // a button with the window's font
      16,                  // the grid's 11 px -> 16.5 -> 16
      19,                  // a label with its own font: once, like any other
      19,                  // a label with the window's font
      60,                  // the top panel's height 40
      {9, 9, 150, 42},     // the button in the top panel's layout: margins 6
      {165, 9, 112, 42},   // after it, spacing 4; 75 x 1.5 = 112.5 -> 112
      195,                 // the left panel's width 130
      {10, 14, 542, 256},  // (7, 9, 361, 171): 10.5 -> 10, 13.5 -> 14, 256.5 -> 256
      {10, 286, 302, 32},  // (7, 191, 201, 21)
      {332, 286, 212, 32}, // (221, 191, 141, 21)
      75,
      120, // columns 50 and 80
      225,
      350, // panels 150 and 233 (349.5 -> 350)
      68,
      45}}, // pictures 45 x 30
    {"200",
     200,
     200,
     {{1280, 960},
      26,
      26,
      26,
      22,
      26,
      26,
      80,
      {12, 12, 200, 56},
      {220, 12, 150, 56},
      260,
      {14, 18, 722, 342},
      {14, 382, 402, 42},
      {442, 382, 282, 42},
      100,
      160,
      300,
      466,
      90,
      60}},
    // 1920 x 1080: PH (140.625) is the smaller factor; across and down alike.
    {"1920x1080",
     187.5,
     140.625,
     {{900, 675},
      18, // 13 x 1.40625 = 18.3
      18,
      18,
      15, // 11 x 1.40625 = 15.5
      18,
      18,
      56,                 // 40 x 1.40625 = 56.25
      {8, 8, 141, 39},    // margins 8.4; 140.6 x 39.4
      {155, 8, 105, 39},  // 8 + 141 + spacing 5.6 -> 6
      183,                // 182.8
      {10, 13, 508, 240}, // (9.8, 12.7, 507.7, 240.5)
      {10, 269, 283, 30},
      {311, 269, 198, 30},
      70,
      112, // 112.5 -> 112
      211,
      328,
      63,
      42}},
};

class EscalaDaJanelaDeTeste : public testing::Test {
protected:
    static void EscalaJanela(TDM& dm, TFrmEscalaTeste& janela, const Caso& c,
                             bool telaInteira = false) {
        dm.PW = c.pw;
        dm.PH = c.ph;
        dm.ScaleForm(&janela, telaInteira);
    }
};

} // namespace

TEST_F(EscalaDaJanelaDeTeste, CadaValorComoAsRegrasCalculam) {
    TDM dm;
    const QSize tela = TamanhoTela();
    const QString pasta = velk::teste::PastaSaidaTeste(QStringLiteral("screens"));
    for (const Caso& c : Casos) {
        SCOPED_TRACE(c.nome);
        TFrmEscalaTeste janela;
        EscalaJanela(dm, janela, c);
        // The geometry is final before the window is shown.
        const Medidas m = Mede(janela);
        EXPECT_EQ(m, c.esperado);
        // Centred; a window larger than the test's screen starts at its edge.
        EXPECT_EQ(janela.pos(), QPoint(qMax(0, (tela.width() - c.esperado.janela.width()) / 2),
                                       qMax(0, (tela.height() - c.esperado.janela.height()) / 2)));
        // What a layout stretches follows the parent: the top panel is as wide
        // as the window, the left one as tall as the part below the top panel.
        EXPECT_EQ(janela.ui.PainelTopo->width(), janela.centralWidget()->width());
        EXPECT_EQ(janela.ui.PainelMeio->y(), c.esperado.alturaTopo);
        EXPECT_EQ(janela.ui.PainelEsquerdo->height(), janela.ui.PainelMeio->height());
        EXPECT_EQ(janela.ui.PainelCentro->x(), c.esperado.larguraEsquerdo);
        // A font that sets only bold keeps bold and takes the window's family.
        EXPECT_TRUE(janela.ui.RotuloNegrito->font().bold());
        EXPECT_TRUE(janela.ui.BtnOk->font().bold());
        EXPECT_EQ(janela.ui.RotuloNegrito->font().family(), QStringLiteral("Segoe UI"));
        EXPECT_EQ(janela.font().family(), QStringLiteral("Segoe UI"));

        // The tables' pictures are drawn at the list's new size.
        janela.Imagens->Add(QImage(20, 20, QImage::Format_RGB32));
        EXPECT_EQ(janela.Imagens->Imagem(0).size(),
                  QSize(c.esperado.imagensLargura, c.esperado.imagensAltura));
        EXPECT_TRUE(janela.Imagens->Imagem(1).isNull());

        janela.show();
        QApplication::processEvents();
        EXPECT_EQ(Mede(janela), c.esperado) << "depois de mostrada";
        EXPECT_TRUE(janela.grab().save(pasta + QStringLiteral("/escala-%1.png").arg(c.nome)));
    }
}

TEST_F(EscalaDaJanelaDeTeste, EscalarDeNovoParteDoProjeto) {
    TDM dm;
    TFrmEscalaTeste janela;
    EscalaJanela(dm, janela, Casos[0]);
    EscalaJanela(dm, janela, Casos[1]);
    EXPECT_EQ(Mede(janela), Casos[1].esperado) << "150 e depois 200 dá o mesmo que 200";
    EscalaJanela(dm, janela, Casos[1]);
    EXPECT_EQ(Mede(janela), Casos[1].esperado) << "200 duas vezes dá o mesmo que uma";
    EscalaJanela(dm, janela, Casos[2]);
    EXPECT_EQ(Mede(janela), Casos[2].esperado) << "a tela larga depois de 200";
    EscalaJanela(dm, janela, Casos[0]);
    EXPECT_EQ(Mede(janela), Casos[0].esperado) << "de volta a 150";
}

TEST_F(EscalaDaJanelaDeTeste, TelaInteiraOcupaAAlturaLivre) {
    TDM dm;
    TFrmEscalaTeste janela;
    EscalaJanela(dm, janela, Casos[0], true);
    const QSize tela = TamanhoTela(&janela);
    EXPECT_EQ(janela.geometry(), QRect(0, 0, 960, tela.height() - AlturaBarraTarefas(&janela)));
    EXPECT_EQ(janela.ui.PainelTopo->height(), 60);
}

TEST_F(EscalaDaJanelaDeTeste, ListaNaoMudaEJanelaDeTamanhoFixoAcompanha) {
    TDM dm;
    QWidget janela;
    janela.setFixedSize(400, 300);
    auto* lista = new QListWidget(&janela);
    lista->setObjectName(QStringLiteral("Lista"));
    lista->setGeometry(10, 20, 100, 50);
    dm.PW = 200;
    dm.PH = 200;
    dm.ScaleForm(&janela, false);
    EXPECT_EQ(janela.size(), QSize(800, 600));
    EXPECT_EQ(lista->geometry(), QRect(10, 20, 100, 50));
}

// A window designed larger than the screen the factors describe shrinks,
// controls and all, until it fits: its farthest button stays in reach.
TEST_F(EscalaDaJanelaDeTeste, JanelaMaiorQueATelaEncolheInteira) {
    TDM dm;
    QWidget janela;
    janela.resize(1200, 900);
    auto* botao = new QPushButton(QStringLiteral("Sair"), &janela);
    botao->setObjectName(QStringLiteral("BtnSair"));
    botao->setGeometry(1100, 860, 90, 30);
    dm.PW = 100;
    dm.PH = 100;
    dm.ScaleForm(&janela, false);
    // 1024 / 1200 = 768 / 900: 85.33 %.
    EXPECT_EQ(janela.size(), QSize(1024, 768));
    EXPECT_EQ(botao->geometry(), QRect(939, 734, 77, 26));
}

// A full-screen window covers the screen; on a screen of another shape than
// the design its controls keep the design's proportions and are centred.
TEST_F(EscalaDaJanelaDeTeste, TelaInteiraCentraOProjeto) {
    TDM dm;
    QWidget janela;
    janela.resize(400, 300);
    auto* botao = new QPushButton(QStringLiteral("Ok"), &janela);
    botao->setObjectName(QStringLiteral("BtnOk"));
    botao->setGeometry(10, 10, 100, 30);
    dm.PW = 200; // a screen twice as wide as the design's proportion
    dm.PH = 100;
    dm.ScaleForm(&janela, true);
    const int altura = TamanhoTela(&janela).height() - AlturaBarraTarefas(&janela);
    ASSERT_GE(altura, 300);
    EXPECT_EQ(janela.geometry(), QRect(0, 0, 800, altura));
    // By 100 %, the smaller factor: 400 x 300 in the middle of the window.
    EXPECT_EQ(botao->geometry(), QRect(200 + 10, (altura - 300) / 2 + 10, 100, 30));
}
