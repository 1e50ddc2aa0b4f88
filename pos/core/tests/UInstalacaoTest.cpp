// The first-run wizard: the checks of each page, a terminal the back office
// already knows, and the finish that registers the terminal and restarts.
#include "UInstalacao.h"

#include "PartidaTeste.h"
#include "RetaguardaTeste.h"
#include "UConfIni.h"
#include "UModal.h"
#include "VelkTeste.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using teste::MundoVELK;
using teste::OpcoesMundoVELK;
using velk::teste::RoteiroModal;

namespace {

// A terminal that still needs its configuration: no certificate.
OpcoesMundoVELK SemCertificado() {
    // The statement runs on the terminal's database alone. The back office keeps its certificate,
    // which is where page 3 gets the one it shows.
    OpcoesMundoVELK o;
    o.sqlTerminal = QStringLiteral("UPDATE PARAMETROS SET NUMERO_SERIE_CERTIFICADO = NULL;");
    return o;
}

// Finds a control by type and object name. A missing one is reported by name with EXPECT, because
// ASSERT cannot be used in a function that returns a value.
template <typename T> T* Campo(QWidget& janela, const char* nome) {
    T* w = janela.findChild<T*>(QString::fromLatin1(nome));
    EXPECT_NE(w, nullptr) << nome;
    return w;
}

// Page 1 filled as an operator would.
void PreencheCaixa(QWidget& janela, const QString& caixa, const QString& serie,
                   const QString& ultima = QString()) {
    Campo<QComboBox>(janela, "cmb_ncaixa")->setCurrentText(caixa);
    Campo<QComboBox>(janela, "cmb_serie")->setCurrentText(serie);
    QCheckBox* continuar = Campo<QCheckBox>(janela, "chk_continuar");
    // A last number means the box must be ticked, an empty one that it must not be. The click
    // happens just when the state differs, so the page can be filled several times in one test. It
    // lands 5 pixels from the left edge, on the box itself, since the middle of a wide control may
    // miss it.
    if (continuar->isChecked() != !ultima.isEmpty())
        QTest::mouseClick(continuar, Qt::LeftButton, {}, QPoint(5, continuar->height() / 2));
    QLineEdit* ult = Campo<QLineEdit>(janela, "txt_ult_nfce");
    // The number left by an earlier fill is removed first, because keyClicks adds to what is
    // there. The keys then pass through the field's own input rules, as typing does.
    ult->clear();
    QTest::keyClicks(ult, ultima);
}

QWidget* Pagina(QWidget& janela) {
    return Campo<QTabWidget>(janela, "PageControl1")->currentWidget();
}

// click() returns after the handler has finished. If a page opens a dialog, its answer must be
// scripted before this call.
void Avanca(QWidget& janela) {
    Campo<QPushButton>(janela, "btn_avancar")->click();
}

} // namespace

// Page 1: a last number below 1, then a terminal the back office knows
// (declined), then a new terminal; page 2 shows the back office's company and
// page 3 its certificate and CSC. Each page is left as a picture.
TEST(Instalacao, PaginasEVerificacoes) {
    MundoVELK m(SemCertificado());
    // A global that an earlier test may have left true; the wizard has to start as not connected.
    ConectadoVELK = false;
    TfrmInstalacao janela;
    janela.show();
    EXPECT_EQ(janela.windowTitle(), QStringLiteral("VELK NFC-e - v1.2.7.1 - Configuração inicial"));
    teste::GuardaTela(janela, QStringLiteral("instalacao-1-caixa"));

    QString texto;
    {
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("VELK NFC-e"), teste::GuardaTexto(texto));
        // The "0" ticks the box to continue from another program but is below 1, the lowest number
        // accepted, so the wizard stays on page 1.
        PreencheCaixa(janela, QStringLiteral("003"), QStringLiteral("3"), QStringLiteral("0"));
        teste::GuardaTela(janela, QStringLiteral("instalacao-1-ultima-nfce"));
        Avanca(janela);
    }
    EXPECT_EQ(texto, QStringLiteral(
                         "Informe um número válido da última NFC-e emitida no outro programa!"));
    EXPECT_EQ(Pagina(janela)->objectName(), QStringLiteral("TabSheet1"));

    {
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("REGISTRO ENCONTRADO!"), [&texto](QDialog& d) {
            // The text is read before No is pressed, as the box closes on the click.
            auto& caixa = dynamic_cast<QMessageBox&>(d);
            texto = caixa.text();
            caixa.button(QMessageBox::No)->click();
        });
        // No last number is passed, so this fill also unticks the box left ticked by the one
        // before. Terminal 001 with series 1 is known to the back office as NFCE_CX1.
        PreencheCaixa(janela, QStringLiteral("001"), QStringLiteral("1"));
        Avanca(janela);
    }
    // Just the start and the end of the message are compared; the details of the registered
    // terminal between them are left open.
    EXPECT_TRUE(texto.startsWith(QStringLiteral("ATENÇÃO: CAIXA E/OU SERIE JÁ REGISTRADO(A) NO "
                                                "VELK!\r\rTERMINAL: NFCE_CX1\r\nSERIE: 1\r\n")))
        << texto.toStdString();
    EXPECT_TRUE(texto.endsWith(QStringLiteral("DESEJA CONTINUAR MESMO ASSIM?")));
    EXPECT_EQ(Pagina(janela)->objectName(), QStringLiteral("TabSheet1"));

    PreencheCaixa(janela, QStringLiteral("003"), QStringLiteral("3"), QStringLiteral("1200"));
    Avanca(janela);
    ASSERT_EQ(Pagina(janela)->objectName(), QStringLiteral("TabSheet2"));
    // Address and path are two fields here. On finishing they are joined with a colon into one
    // entry of CONF.INI.
    EXPECT_EQ(Campo<QLineEdit>(janela, "txt_velk_ip")->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Campo<QLineEdit>(janela, "txt_velk_db")->text(), m.retaguarda().caminho());
    EXPECT_EQ(Campo<QLineEdit>(janela, "txt_cnpj")->text(), QStringLiteral("11222333000181"));
    EXPECT_EQ(Campo<QLineEdit>(janela, "txt_razao")->text(),
              QStringLiteral("MERCADINHO BOA VISTA LTDA"));
    teste::GuardaTela(janela, QStringLiteral("instalacao-2-conexao"));

    Avanca(janela);
    ASSERT_EQ(Pagina(janela)->objectName(), QStringLiteral("TabSheet3"));
    EXPECT_EQ(Campo<QLineEdit>(janela, "txt_num_serie")->text(),
              QStringLiteral("5A3D1C0E9B7F2A4100C1D2E3"));
    EXPECT_EQ(Campo<QLineEdit>(janela, "txt_validade")->text(), QStringLiteral("31/12/2099"));
    EXPECT_EQ(Campo<QLineEdit>(janela, "txt_csc_id")->text(), QStringLiteral("000001"));
    EXPECT_EQ(Campo<QLineEdit>(janela, "txt_csc_token")->echoMode(), QLineEdit::Password);
    teste::GuardaTela(janela, QStringLiteral("instalacao-3-certificado"));

    // Page 2 refuses to go on without the company's data.
    janela.findChild<QTabWidget*>(QStringLiteral("PageControl1"))
        ->setCurrentWidget(janela.findChild<QWidget*>(QStringLiteral("TabSheet2")));
    // An empty CNPJ alone is enough to stop page 2, although the company name is still filled in.
    Campo<QLineEdit>(janela, "txt_cnpj")->clear();
    {
        RoteiroModal roteiro;
        roteiro.espera(QStringLiteral("VELK NFC-e"), teste::GuardaTexto(texto));
        Avanca(janela);
    }
    EXPECT_EQ(texto, QStringLiteral("Não foi possível carregar os dados da empresa, verifique o "
                                    "caminho do bando de dados do VELK!"));
    EXPECT_EQ(Pagina(janela)->objectName(), QStringLiteral("TabSheet2"));
    janela.hide();
}

// Terminal "003", series "3", continuing after NFC-e 1200 of another program:
// CONF.INI, the active CAIXA row, the back office's TERMINAL row, the next
// number 1201 and a restart.
TEST(Instalacao, FinalizaCadastraEReinicia) {
    MundoVELK m(SemCertificado());
    // The death test runs its block in a child process, which must not share an open database
    // connection with this one.
    m.dm().IBDatabase.Disconnect(); // the child connects on its own
    // Finishing the wizard ends the process, so it can be run only in a child. The three Avanca
    // calls go from page 1 to 2, from 2 to 3, and then finish. The child must exit with code 0 and
    // print nothing but the restart line. Its memory is lost, so the checks below read what it
    // left in the file and the databases.
    EXPECT_EXIT(
        {
            teste::FilhoImprime();
            m.dm().IBDatabase.Connect();
            ConectadoVELK = false;
            TfrmInstalacao janela;
            janela.show();
            PreencheCaixa(janela, QStringLiteral("003"), QStringLiteral("3"),
                          QStringLiteral("1200"));
            Avanca(janela);
            Avanca(janela);
            Avanca(janela);
        },
        testing::ExitedWithCode(0), "^\\[inicia\\] velk_pos_core_tests\n$");
    // CONF.INI keeps the number as typed, with its zeros, while the CAIXA row is found under the
    // plain number 3.
    EXPECT_EQ(ConfIni::Le(ConfIni::Caixa), QStringLiteral("003"));
    EXPECT_EQ(ConfIni::Le(ConfIni::CaminhoBancoVELK),
              QStringLiteral("127.0.0.1:") + m.retaguarda().caminho());
    // The last number used by the other program was 1200, so numbering goes on at 1201.
    EXPECT_EQ(m.linhaTerminal(QStringLiteral("SELECT ATIVO, NFCE_SERIE, NFCE_NUMERO FROM CAIXA "
                                             "WHERE COD_CAI = 3")),
              QStringLiteral("S|3|1201"));
    // The register that was active before must have been switched off, leaving the new one as the
    // single active row.
    EXPECT_EQ(m.linhaTerminal(QStringLiteral("SELECT COUNT(*) FROM CAIXA WHERE ATIVO = 'S'")),
              QStringLiteral("1"));
    // The back-office name uses the number without its zeros: "003" gives NFCE_CX3.
    EXPECT_EQ(m.valorRetaguarda(QStringLiteral("SELECT NFCE_SERIE FROM TERMINAL WHERE TERMINAL = "
                                               "'NFCE_CX3'"))
                  .toInt(),
              3);
}
