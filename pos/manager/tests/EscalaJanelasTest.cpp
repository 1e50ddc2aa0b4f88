// The four windows of a shop's day (login, sale screen, closing, NFC-e manager)
// on the screens shops have: every control inside its window, the window on
// the screen, and every text whole in its label, button or field. Each screen
// size runs in a child process whose offscreen screen has that size, so the
// main data module reads it as the program does at start.
#include "Func.h"
#include "MundoBrindor.h"
#include "MundoGerenciador.h"
#include "TelaTeste.h"
#include "UECF.h"
#include "UFechaVenda.h"
#include "UModal.h"
#include "UMultiThreadNew.h"
#include "UPrincipal.h"
#include "URelogio.h"
#include "USenha.h"
#include "UVendaAtual.h"
#include "UVendasCaixa.h"
#include "VelkTeste.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <gtest/gtest.h>

using velk::Currency;

namespace {

constexpr const char* VariavelTela = "VELK_TESTE_ESCALA_TELA";

// Room a text has inside its control, from the style the control is drawn with.
int LarguraUtil(QWidget* w) {
    QStyle* estilo = w->style();
    if (auto* b = qobject_cast<QPushButton*>(w)) {
        QStyleOptionButton opcao;
        opcao.initFrom(b);
        opcao.text = b->text();
        opcao.icon = b->icon();
        opcao.iconSize = b->iconSize();
        int largura = estilo->subElementRect(QStyle::SE_PushButtonContents, &opcao, b).width();
        if (!b->icon().isNull())
            largura -= b->iconSize().width() + 4;
        return largura;
    }
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
        QStyleOptionButton opcao;
        opcao.initFrom(w);
        opcao.text = static_cast<QAbstractButton*>(w)->text();
        const auto elemento = qobject_cast<QCheckBox*>(w) ? QStyle::SE_CheckBoxContents
                                                          : QStyle::SE_RadioButtonContents;
        return estilo->subElementRect(elemento, &opcao, w).width();
    }
    if (auto* b = qobject_cast<QToolButton*>(w)) {
        // The label is drawn inside the button's frame.
        int largura =
            b->width() - 2 * estilo->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
        if (!b->icon().isNull() && b->toolButtonStyle() == Qt::ToolButtonTextBesideIcon)
            largura -= b->iconSize().width() + 4;
        return largura;
    }
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        const QMargins m = e->textMargins();
        const int moldura = e->hasFrame() ? estilo->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
        // QLineEdit keeps 2 pixels on each side of its text.
        return e->width() - 2 * moldura - m.left() - m.right() - 4;
    }
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->width() - estilo->pixelMetric(QStyle::PM_ScrollBarExtent) - 8;
    if (auto* r = qobject_cast<QLabel*>(w))
        return r->contentsRect().width() - 2 * r->margin() - qMax(0, r->indent());
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->width() - 16;
    return w->width();
}

QString TextoDe(QWidget* w) {
    if (auto* r = qobject_cast<QLabel*>(w)) {
        if (!r->pixmap().isNull())
            return {};
        if (Qt::mightBeRichText(r->text())) {
            QTextDocument d;
            d.setHtml(r->text());
            return d.toPlainText();
        }
        return r->text();
    }
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        QString t = b->text();
        // The mnemonic's "&" is not drawn; "&&" draws one.
        t.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
        t.remove(u'&');
        t.replace(u'\x01', u'&');
        return t;
    }
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->echoMode() == QLineEdit::Normal ? e->text() : QString();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentText();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return g->title();
    return {};
}

bool ControleDaJanela(const QWidget* w) {
    return !w->objectName().isEmpty() && !w->objectName().startsWith(QStringLiteral("qt_"));
}

// What is wrong with the window on a screen of that size, one line per control.
QStringList Cortes(QWidget& janela, QSize tela) {
    QStringList cortes;
    const QString nomeTela = QStringLiteral("%1x%2").arg(tela.width()).arg(tela.height());
    const auto corte = [&](QWidget* w, const QString& texto, const QString& motivo) {
        cortes << QStringLiteral("%1 \"%2\" (%3, tela %4): %5")
                      .arg(w->objectName(), texto,
                           QStringLiteral("%1x%2").arg(w->width()).arg(w->height()), nomeTela,
                           motivo);
    };
    if (!QRect(QPoint(0, 0), tela).contains(janela.frameGeometry()))
        corte(&janela, janela.windowTitle(),
              QStringLiteral("janela em (%1,%2) fora da tela")
                  .arg(janela.frameGeometry().x())
                  .arg(janela.frameGeometry().y()));
    for (QWidget* w : janela.findChildren<QWidget*>()) {
        if (!ControleDaJanela(w) || !w->isVisibleTo(&janela) || w->isWindow())
            continue;
        const QRect naJanela(w->mapTo(&janela, QPoint(0, 0)), w->size());
        const QString texto = TextoDe(w);
        if (!janela.rect().contains(naJanela))
            corte(w, texto,
                  QStringLiteral("em (%1,%2) além da janela de %3x%4")
                      .arg(naJanela.x())
                      .arg(naJanela.y())
                      .arg(janela.width())
                      .arg(janela.height()));
        else if (w->parentWidget() != &janela && !w->parentWidget()->rect().contains(w->geometry()))
            corte(w, texto, QStringLiteral("além de ") + w->parentWidget()->objectName());
        if (texto.trimmed().isEmpty())
            continue;
        if (texto.contains(QChar(0x2026)))
            corte(w, texto, QStringLiteral("texto abreviado"));
        const QFontMetrics fm(w->font());
        const int largura = LarguraUtil(w);
        auto* rotulo = qobject_cast<QLabel*>(w);
        if (rotulo && rotulo->wordWrap()) {
            const QRect area = rotulo->contentsRect();
            const QRect ocupado = fm.boundingRect(
                QRect(0, 0, largura, 10000), Qt::TextWordWrap | int(rotulo->alignment()), texto);
            if (ocupado.height() > area.height() || ocupado.width() > largura)
                corte(w, texto,
                      QStringLiteral("texto de %1x%2 em %3x%4")
                          .arg(ocupado.width())
                          .arg(ocupado.height())
                          .arg(largura)
                          .arg(area.height()));
            continue;
        }
        const QStringList linhas = texto.split(u'\n');
        for (const QString& linha : linhas) {
            const int necessaria = fm.horizontalAdvance(linha);
            if (necessaria > largura)
                corte(w, texto,
                      QStringLiteral("\"%1\" pede %2 px, cabem %3")
                          .arg(linha)
                          .arg(necessaria)
                          .arg(largura));
        }
        // Down too: the lines must fit the control's height.
        const int altura = qobject_cast<QGroupBox*>(w) ? fm.height() : linhas.size() * fm.height();
        if (altura > w->contentsRect().height())
            corte(w, texto,
                  QStringLiteral("%1 px de altura de texto, cabem %2")
                      .arg(altura)
                      .arg(w->contentsRect().height()));
    }
    return cortes;
}

// The titles of a grid's visible columns, each whole in its column.
QStringList CortesDosTitulos(QTableView& grade, QSize tela) {
    QStringList cortes;
    const QHeaderView* titulos = grade.horizontalHeader();
    // The titles of the selected row's sections are drawn bold.
    QFont fonte = titulos->font();
    fonte.setBold(fonte.bold() || titulos->highlightSections());
    const QFontMetrics fm(fonte);
    const int margem = titulos->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, titulos);
    for (int c = 0; c < grade.model()->columnCount(); ++c) {
        if (grade.isColumnHidden(c))
            continue;
        const QString texto = grade.model()->headerData(c, Qt::Horizontal).toString();
        const int necessaria = fm.horizontalAdvance(texto) + 2 * margem;
        if (necessaria > titulos->sectionSize(c))
            cortes << QStringLiteral("%1 coluna \"%2\" (tela %3x%4): pede %5 px, cabem %6")
                          .arg(grade.objectName(), texto)
                          .arg(tela.width())
                          .arg(tela.height())
                          .arg(necessaria)
                          .arg(titulos->sectionSize(c));
    }
    return cortes;
}

// The controls of a standard box (input box) have no names of their own:
// each gets its class's, so that the checks above see them.
void NomeiaControles(QWidget& janela) {
    for (QWidget* w : janela.findChildren<QWidget*>())
        if (w->objectName().isEmpty())
            w->setObjectName(QString::fromLatin1(w->metaObject()->className()));
}

struct TelaDoTeste {
    int largura, altura;
};

const TelaDoTeste Telas[] = {
    {800, 600}, {1024, 768}, {1280, 1024}, {1366, 768}, {1920, 1080},
};

void PrintTo(const TelaDoTeste& t, std::ostream* os) {
    *os << t.largura << 'x' << t.altura;
}

// The windows of a shop's day, each in the state a cashier sees it, checked
// on the screen this process has.
class JanelasNaTela {
public:
    JanelasNaTela() {
        QScreen* primaria = QGuiApplication::primaryScreen();
        m_tela = primaria->size();
        m_nome = QStringLiteral("%1x%2").arg(m_tela.width()).arg(m_tela.height());
        // The factors of this screen, as the data module reads them at start.
        DM->MedeTela();
        DefineEnderecoVerificaInternet(QStringLiteral("https://127.0.0.1:1/"));
        VendeEstoqueNegativo = true;
        PQSempre = false;
        AbreBuscaProdutoSempre = false;
        BuscarSempreCodBarras = false;
        SelecionaCliente = false;
        UsaEstoqueReserva = false;
        InutilizarNFCeAuto = false;
        AvisoBackupClose = false;
        ExibeNotaVersao = false;
        ServidorVELK = false;
        ConectadoVELK = false;
        IndiceBalanca = 0;
        CodVendedor = 0;
        TipoDescontoItem = QStringLiteral("$");
        CodClientePadrao = 1;
        CodFormaPadrao = 1;
        UsaTEF = false;
        // The sale screen on the skin's own picture, header line included.
        DM->FundoCaixa = qEnvironmentVariable("VELK_BUILD_DIR") +
                         QStringLiteral("/programa/Skin/padrao/fundo.jpg");
        EXPECT_TRUE(QFileInfo::exists(DM->FundoCaixa)) << DM->FundoCaixa.toStdString();
        // The demo shop issues in the test environment: the sale screen shows it.
        m_mundo.sql(QStringLiteral("UPDATE PARAMETROS SET NFCE_AMBIENTE = 2;"));
    }

    ~JanelasNaTela() {
        ListaMultiThread.TerminarTodos();
        for (const char* nome : {"TFrmFechaVenda", "AbreGaveta", "TfrmQuantidadePreco"})
            RegistraJanela(QString::fromLatin1(nome), {});
        RegistraInutilizarNFCe({});
    }

    void Confere(QWidget& janela, const QString& nome) {
        QCoreApplication::processEvents();
        teste::Foto(janela, QStringLiteral("escala-%1-%2").arg(nome, m_nome));
        for (const QString& c : Cortes(janela, m_tela))
            ADD_FAILURE() << nome.toStdString() << ": " << c.toStdString();
    }

    void Login() {
        TFrmSenha janela;
        // The start-up checks' first step, then what they write in the window.
        DM->ScaleForm(&janela, false);
        janela.findChild<QWidget*>(QStringLiteral("LblEmpresa"))->setVisible(true);
        auto* empresa = janela.findChild<QLabel*>(QStringLiteral("EmpNome"));
        empresa->setText(
            m_mundo.valor(QStringLiteral("SELECT RAZAO_EMP FROM EMPRESA WHERE COD_EMP = 1"))
                .toString()
                .trimmed());
        empresa->setVisible(true);
        auto* serie = janela.findChild<QLabel*>(QStringLiteral("CxSerie"));
        serie->setText(QStringLiteral("CAIXA: 001 | SÉRIE: 001"));
        serie->setVisible(true);
        // This test program carries no version: a database build of 0 keeps
        // the update question away. The text shown is then the longer one a
        // shop sees, database and program apart.
        const QVariant build = m_mundo.valor(QStringLiteral("SELECT BUILD FROM SYSTEM"));
        m_mundo.sql(QStringLiteral("UPDATE SYSTEM SET BUILD = 0;"));
        janela.show();
        m_mundo.sql(QStringLiteral("UPDATE SYSTEM SET BUILD = %1;").arg(build.toInt()));
        janela.findChild<QLabel*>(QStringLiteral("lbl_versao"))
            ->setText(QStringLiteral("v 1.2.7.0 DB | v 1.2.7.1 APP"));
        Confere(janela, QStringLiteral("login"));
    }

    void TelaDeVenda() {
        VersaoBanco = QStringLiteral("1.2.7.0");
        VersaoPrograma = QStringLiteral("1.2.7.1");
        TFrmVendasCaixa janela;
        janela.Tag = 4;
        janela.show();
        janela.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&janela));
        janela.Timer1.stop();
        janela.RecadoGerente.stop();
        janela.TROCA_MEN.stop();
        // A sale under way: three units of the demo product.
        QWidget* foco = janela.focusWidget() ? janela.focusWidget() : &janela;
        QTest::keyClicks(foco, QStringLiteral("3*7891000000014"));
        QTest::keyClick(foco, Qt::Key_Return);
        ASSERT_GT(CodVendaAtual, 0);
        ASSERT_TRUE(janela.ui.lbl_ambiente->isVisible());
        ASSERT_TRUE(janela.ui.info2->text().startsWith(QStringLiteral("Cliente : ")));
        Confere(janela, QStringLiteral("venda"));
        // The skin's picture closes its header band with a line 40 of its 768
        // lines down: the company's name is drawn above it.
        const QLabel* nome = janela.ui.lbl_razao_emp;
        ASSERT_FALSE(nome->text().isEmpty());
        const QRect texto =
            QFontMetrics(nome->font())
                .boundingRect(nome->contentsRect(), int(nome->alignment()), nome->text())
                .translated(nome->mapTo(&janela, QPoint(0, 0)));
        const int linha = janela.ui.imgFundo->height() * 40 / 768;
        EXPECT_LE(texto.bottom(), linha)
            << "lbl_razao_emp \"" << nome->text().toStdString() << "\" desce até " << texto.bottom()
            << ", a linha do cabeçalho está em " << linha << " (tela " << m_nome.toStdString()
            << ")";
        janela.hide();
    }

    void Fechamento() {
        const int venda = AbreCupom(0, 0, 0, 1, 2, 1, 0);
        ASSERT_GE(venda, 1);
        const Currency total = *Currency::DeTextoXml(QStringLiteral("48.00"));
        ASSERT_TRUE(VendeItem(venda, 1, 1, 2, 0, 0, *Currency::DeTextoXml(QStringLiteral("1")),
                              total, Currency(), QStringLiteral("$"), false));
        CodVendaAtual = venda;
        TotalVenda = total;
        TFrmFechaVenda janela;
        janela.show();
        Confere(janela, QStringLiteral("fechamento"));
    }

    void Gerenciador() {
        for (int numero = 1; numero <= 3; ++numero) {
            teste::NotaTeste nota;
            nota.numero = numero;
            m_mundo.Nota(nota);
        }
        std::unique_ptr<TFrmGerenciador> janela = m_mundo.Abre();
        Confere(*janela, QStringLiteral("gerenciador"));
        for (const QString& c : CortesDosTitulos(*janela->ui.DBGrid1, m_tela))
            ADD_FAILURE() << "gerenciador: " << c.toStdString();
    }

    // The justification box of the manager's voiding, with its proposed
    // text; left with Cancel. (The cancellation asks through the same box.)
    void Justificativas() {
        std::unique_ptr<TFrmGerenciador> janela = m_mundo.Abre();
        velk::teste::RoteiroModal roteiro;
        const auto aceita = [](QDialog& caixa) { caixa.accept(); };
        roteiro.espera(QStringLiteral("WebServices Inutilização"), aceita);
        roteiro.espera(QStringLiteral("WebServices Inutilização"), aceita);
        roteiro.espera(QStringLiteral("WebServices Inutilização"), [this](QDialog& caixa) {
            auto* pergunta = qobject_cast<QInputDialog*>(&caixa);
            ASSERT_NE(pergunta, nullptr);
            EXPECT_EQ(pergunta->labelText(), QStringLiteral("Justificativa"));
            EXPECT_EQ(pergunta->textValue(), QStringLiteral("Número da NFC-e não utilizado"));
            NomeiaControles(caixa);
            Confere(caixa, QStringLiteral("justificativa-inutilizacao"));
        });
        janela->ui.cmd_inutilizar_nfce->click();
    }

private:
    teste::MundoGerenciador m_mundo;
    QSize m_tela;
    QString m_nome;
};

} // namespace

// The child: the four windows on the screen the parent gave this process.
TEST(EscalaJanelas, NaTelaDoProcesso) {
    if (qEnvironmentVariableIsEmpty(VariavelTela))
        GTEST_SKIP() << "só como filho de EscalaJanelas/Tela";
    JanelasNaTela j;
    j.Login();
    j.TelaDeVenda();
    j.Fechamento();
    j.Gerenciador();
    j.Justificativas();
}

// Runs the child test `teste` of this program on an offscreen screen of
// that size; the child must pass.
static void FilhoNaTela(const TelaDoTeste& t, const char* teste) {
    QTemporaryDir pasta;
    const QString config = pasta.filePath(QStringLiteral("tela.json"));
    QFile arquivo(config);
    ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
    arquivo.write(QStringLiteral("{\"screens\": [{\"name\": \"VELK\", \"x\": 0, \"y\": 0, "
                                 "\"width\": %1, \"height\": %2, \"logicalDpi\": 96, "
                                 "\"logicalBaseDpi\": 96, \"dpr\": 1}], "
                                 "\"windowFrameMargins\": false}")
                      .arg(t.largura)
                      .arg(t.altura)
                      .toUtf8());
    arquivo.close();
    QProcess filho;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    env.insert(QString::fromLatin1(VariavelTela),
               QStringLiteral("%1x%2").arg(t.largura).arg(t.altura));
    filho.setProcessEnvironment(env);
    filho.setProcessChannelMode(QProcess::MergedChannels);
    filho.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + QString::fromLatin1(teste)});
    if (!filho.waitForFinished(300000)) {
        filho.kill();
        filho.waitForFinished();
        FAIL() << "a janela ficou esperando: " << filho.readAll().toStdString();
    }
    const QByteArray saida = filho.readAll();
    EXPECT_EQ(filho.exitStatus(), QProcess::NormalExit) << saida.toStdString();
    EXPECT_EQ(filho.exitCode(), 0) << saida.toStdString();
    EXPECT_TRUE(saida.contains("[  PASSED  ] 1 test")) << saida.toStdString();
}

class Tela : public testing::TestWithParam<TelaDoTeste> {};

TEST_P(Tela, CadaJanelaCabeInteira) {
    FilhoNaTela(GetParam(), "EscalaJanelas.NaTelaDoProcesso");
}

INSTANTIATE_TEST_SUITE_P(EscalaJanelas, Tela, testing::ValuesIn(Telas),
                         [](const testing::TestParamInfo<TelaDoTeste>& i) {
                             return std::to_string(i.param.largura) + "x" +
                                    std::to_string(i.param.altura);
                         });

// ---- The comparison tool's window ---------------------------------------------------

namespace {

// Its window is made for 1020 x 670: the screens of the shops that use it.
const TelaDoTeste TelasBrindor[] = {{1024, 768}, {1280, 1024}};

// Headers cut in a grid: the titles of its header sections and, in the
// tool's text grids, the cells of its header row, each against its
// column's room as the view draws it (the cell less its grid line and the
// text margins on both sides).
QStringList CabecalhosCortados(QTableView* grade, QSize tela) {
    QStringList cortes;
    const QString nomeTela = QStringLiteral("%1x%2").arg(tela.width()).arg(tela.height());
    QStyle* estilo = grade->style();
    const auto confere = [&](const QString& texto, const QFont& fonte, int largura, int coluna) {
        const int necessaria = QFontMetrics(fonte).horizontalAdvance(texto);
        if (necessaria > largura)
            cortes << QStringLiteral("%1 coluna %2 \"%3\" (tela %4): pede %5 px, cabem %6")
                          .arg(grade->objectName())
                          .arg(coluna)
                          .arg(texto, nomeTela)
                          .arg(necessaria)
                          .arg(largura);
    };
    QHeaderView* cabecalho = grade->horizontalHeader();
    const int margemSecao = estilo->pixelMetric(QStyle::PM_HeaderMargin, nullptr, cabecalho);
    const int margemTexto = estilo->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grade) + 1;
    const int linhaGrade = grade->showGrid() ? 1 : 0;
    for (int c = 0; c < grade->model()->columnCount(); ++c) {
        if (cabecalho->isVisible())
            confere(grade->model()->headerData(c, Qt::Horizontal).toString(), cabecalho->font(),
                    cabecalho->sectionSize(c) - 2 * margemSecao, c);
        else if (grade->model()->rowCount() > 0)
            confere(grade->model()->index(0, c).data().toString(), grade->font(),
                    grade->columnWidth(c) - linhaGrade - 2 * margemTexto, c);
    }
    return cortes;
}

std::string NomeTelaBrindor(const testing::TestParamInfo<TelaDoTeste>& i) {
    return std::to_string(i.param.largura) + "x" + std::to_string(i.param.altura);
}

} // namespace

// The child: the tool's window after a comparison of a day's receipts, one
// of them without its sale and one sale without its file, on the screen the
// parent gave this process.
TEST(EscalaJanelas, BrindorNaTelaDoProcesso) {
    if (qEnvironmentVariableIsEmpty(VariavelTela))
        GTEST_SKIP() << "só como filho de EscalaJanelas/TelaBrindor";
    const QSize tela = QGuiApplication::primaryScreen()->size();
    const QString nomeTela = QStringLiteral("%1x%2").arg(tela.width()).arg(tela.height());
    velk::FixaRelogio(QDateTime(QDate(2026, 12, 18), QTime(9, 0)));
    {
        brindor::teste::MundoBrindor mundo;
        const QDateTime dia(QDate(2026, 12, 17), QTime(10, 0));
        for (int n : {1, 2, 3})
            brindor::teste::EscreveNFCe(mundo.pastaXml(), {n, {{"5102", "10.00"}}, dia});
        mundo.vendas({{1, "10.00", {{5102, "1", "10.00"}}, dia},
                      {2, "10.00", {{5102, "1", "10.00"}}, dia},
                      {4, "7.50", {{5102, "1", "7.50"}}, dia}});
        brindor::TfrmPrincipal janela;
        janela.show();
        janela.findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(mundo.pastaXml());
        janela.findChild<QDateEdit*>(QStringLiteral("DTi"))->setDate(dia.date());
        janela.findChild<QDateEdit*>(QStringLiteral("DTf"))->setDate(dia.date());
        {
            velk::teste::RoteiroModal roteiro;
            janela.findChild<QAbstractButton*>(QStringLiteral("Button3"))->click();
        }
        EXPECT_EQ(janela.findChild<QLabel*>(QStringLiteral("LabelSemDif"))->text(),
                  QStringLiteral("COM DIFERENÇA:"));
        QCoreApplication::processEvents();
        teste::Foto(janela, QStringLiteral("escala-brindor-%1").arg(nomeTela));
        for (const QString& c : Cortes(janela, tela))
            ADD_FAILURE() << "brindor: " << c.toStdString();
        for (const char* grade : {"DBGrid1", "StringGrid1", "StringGrid2"})
            for (const QString& c : CabecalhosCortados(
                     janela.findChild<QTableView*>(QString::fromLatin1(grade)), tela))
                ADD_FAILURE() << "brindor: " << c.toStdString();
    }
    velk::DefineRelogio(nullptr);
}

class TelaBrindor : public testing::TestWithParam<TelaDoTeste> {};

TEST_P(TelaBrindor, JanelaCabeInteira) {
    FilhoNaTela(GetParam(), "EscalaJanelas.BrindorNaTelaDoProcesso");
}

INSTANTIATE_TEST_SUITE_P(EscalaJanelas, TelaBrindor, testing::ValuesIn(TelasBrindor),
                         NomeTelaBrindor);
