// The NFC-e page against a real terminal database: loading a folder of
// receipts, the receipt check, the output ledger, the period total and the
// CSV file.
#include "MundoBrindor.h"
#include "UCp1252.h"
#include "UIniFile.h"
#include "UModal.h"
#include "UPrincipal.h"
#include "URelogio.h"

#include <QAbstractButton>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace brindor;
using namespace brindor::teste;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

class Comparacao : public ::testing::Test {
protected:
    void SetUp() override {
        velk::FixaRelogio(QDateTime(QDate(2024, 2, 15), QTime(9, 0)));
        mundo = std::make_unique<MundoBrindor>();
    }
    void TearDown() override {
        janela.reset();
        mundo.reset();
        velk::DefineRelogio(nullptr);
    }

    // Shows the window with the receipts' folder and January 2024.
    void abre() {
        janela = std::make_unique<TfrmPrincipal>();
        janela->show();
        campo<QLineEdit>("Edit1")->setText(mundo->pastaXml());
        campo<QDateEdit>("DTi")->setDate(QDate(2024, 1, 1));
        campo<QDateEdit>("DTf")->setDate(QDate(2024, 1, 31));
    }
    // Runs the comparison; `mensagens` are the texts of the message boxes.
    void compara(QStringList* mensagens = nullptr) {
        velk::teste::RoteiroModal roteiro;
        QStringList vistas;
        velk::DefineTratadorModal([&](QDialog& d) {
            if (auto* c = qobject_cast<QMessageBox*>(&d))
                vistas << c->text();
            d.accept();
        });
        campo<QAbstractButton>("Button3")->click();
        velk::DefineTratadorModal(nullptr);
        if (mensagens)
            *mensagens = vistas;
        else
            EXPECT_TRUE(vistas.isEmpty()) << vistas.join(u'|').toStdString();
    }
    template <class T> T* campo(const char* nome) {
        T* w = janela->findChild<T*>(QString::fromLatin1(nome));
        EXPECT_TRUE(w) << nome;
        return w;
    }
    QString g1(int col, int lin) { return celula("StringGrid1", col, lin); }
    QString g2(int col, int lin) { return celula("StringGrid2", col, lin); }
    QString celula(const char* grid, int col, int lin) {
        const QTableWidgetItem* i = campo<QTableWidget>(grid)->item(lin, col);
        return i ? i->text() : QString();
    }
    QString memo() { return campo<QPlainTextEdit>("Memo1")->toPlainText(); }
    QString rotulo(const char* nome) { return campo<QLabel>(nome)->text(); }
    void foto(const QString& nome) {
        const QString pasta = velk::teste::PastaSaidaTeste(QStringLiteral("screens"));
        janela->grab().save(pasta + u'/' + nome + QStringLiteral(".png"));
    }

    std::unique_ptr<MundoBrindor> mundo;
    std::unique_ptr<TfrmPrincipal> janela;
};

const QString Vinte = QStringLiteral("20.00");

} // namespace

// Equal totals, a difference, a receipt with no sale and a sale with no file.
TEST_F(Comparacao, ConfereCadaNFCe) {
    EscreveNFCe(mundo->pastaXml(), {1, {{"5102", "10.00"}}});
    EscreveNFCe(mundo->pastaXml(), {2, {{"5102", "10.00"}}});
    EscreveNFCe(mundo->pastaXml(), {3, {{"5102", "7.50"}}});
    mundo->venda({1, "10.00", {{5102, "1", "10.00"}}});
    mundo->venda({2, "9.90", {{5102, "1", "9.90"}}});
    mundo->venda({4, "3.00", {{5102, "1", "3.00"}}});
    abre();
    compara();
    foto(QStringLiteral("brindor-comparacao"));

    // Grid 1: one row per file and a trailing empty row.
    EXPECT_EQ(campo<QTableWidget>("StringGrid1")->rowCount(), 5);
    EXPECT_EQ(g1(0, 1), QStringLiteral("10/01/2024"));
    EXPECT_EQ(g1(1, 1), QStringLiteral("000000001"));
    EXPECT_EQ(g1(4, 1), QStringLiteral("       10,00"));
    EXPECT_EQ(g1(6, 1), QStringLiteral("OK"));
    EXPECT_EQ(g1(7, 1), QStringLiteral("10,00"));
    EXPECT_EQ(g1(6, 2), QStringLiteral("DIF"));
    EXPECT_EQ(g1(7, 2), QStringLiteral("9,90"));
    EXPECT_EQ(g1(8, 2), QStringLiteral("0,10"));
    EXPECT_EQ(g1(6, 3), QStringLiteral("N/F"));
    EXPECT_EQ(g1(7, 3), QStringLiteral("0.00"));
    EXPECT_EQ(g1(8, 3), QStringLiteral("7,50"));
    const QString m = memo();
    EXPECT_THAT(m.toStdString(),
                HasSubstr("NFC-e com diferença: 000000002  XML: 10,00  BD: 9,90  Dif0,10"));
    EXPECT_THAT(m.toStdString(),
                HasSubstr("NFC-e SEM REGISTRO NO BANCO: 000000003  XML: 7,50  BD: 0.00"));
    EXPECT_THAT(m.toStdString(), HasSubstr(std::string(61, '_')));
    EXPECT_THAT(m.toStdString(), HasSubstr("XML não encontrado: NFC-e:4     Valor: 3,00"));
    EXPECT_THAT(m.toStdString(), HasSubstr("Linha 4 do Grid está sem número de NFC-e. -  -  - "));
    // Grid 2: the three sales in number order; the first matches its file.
    EXPECT_EQ(g2(0, 1), QStringLiteral("1"));
    EXPECT_EQ(g2(2, 1), QStringLiteral("10,00"));
    EXPECT_EQ(g2(9, 1), QStringLiteral("000000001"));
    EXPECT_EQ(g2(11, 1), QStringLiteral("10,00"));
    EXPECT_EQ(g2(17, 1), QString());
    EXPECT_EQ(g2(17, 2), QStringLiteral("<- DIF"));
    EXPECT_EQ(g2(0, 3), QStringLiteral("4"));
    EXPECT_EQ(g2(9, 3), QString());
    EXPECT_EQ(rotulo("LBContXML"), QStringLiteral("3"));
    EXPECT_EQ(rotulo("LBContBD"), QStringLiteral("3"));
    EXPECT_EQ(rotulo("LBContDif"), QStringLiteral("0"));
    EXPECT_EQ(rotulo("LBTotNFCe"), QStringLiteral("27,50"));
    EXPECT_EQ(rotulo("LBToltalNFCe"), QStringLiteral("22,90"));
    EXPECT_EQ(rotulo("LBQtde"), QStringLiteral("1"));
    // The period used comes back at the next start.
    const velk::TIniFile ini(ArquivoConfIni());
    EXPECT_EQ(ini.ReadString(QStringLiteral("NFE"), QStringLiteral("DATA_INI"), QString()),
              QStringLiteral("01/01/2024"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("NFE"), QStringLiteral("DATA_FIN"), QString()),
              QStringLiteral("31/01/2024"));
}

// The ledger's groups of CFOP: 5101 and 5102 are summed, a 5933 item the
// ledger leaves out marks the receipt; the period ends at 23:59 of its last
// day; a sale without its client row is counted only in the period total.
TEST_F(Comparacao, LivroDeSaida) {
    EscreveNFCe(mundo->pastaXml(), {10, {{"5101", "4.00"}, {"5102", "6.00"}}});
    EscreveNFCe(mundo->pastaXml(), {11, {{"5102", "5.00"}, {"5933", "2.00"}}});
    EscreveNFCe(mundo->pastaXml(), {12, {{"5405", "8.00", "1.00"}}});
    mundo->venda({10, "10.00", {{5101, "1", "4.00"}, {5102, "2", "3.00"}}});
    mundo->venda({11, "7.00", {{5102, "1", "5.00"}, {5933, "1", "2.00"}}});
    mundo->venda({12, "7.00", {{5405, "1", "8.00", "1.00"}}});
    mundo->venda(
        {13, "5.00", {{5102, "1", "5.00"}}, QDateTime(QDate(2024, 1, 31), QTime(23, 59, 30))});
    mundo->venda({14, "6.00", {{5102, "1", "6.00"}}, QDateTime(QDate(2024, 2, 1), QTime(0, 0))});
    mundo->venda(
        {15, "4.00", {{5102, "1", "4.00"}}, QDateTime(QDate(2024, 1, 20), QTime(8, 0)), 999});
    abre();
    compara();
    foto(QStringLiteral("brindor-livro"));

    QStringList vendas;
    for (int lin = 1; lin < campo<QTableWidget>("StringGrid2")->rowCount(); ++lin)
        vendas << g2(0, lin);
    EXPECT_EQ(vendas, (QStringList{"10", "11", "12", "13", ""}));
    // 5101 and 5102 together, unmarked.
    EXPECT_EQ(g2(1, 1), QStringLiteral("5102"));
    EXPECT_EQ(g2(2, 1), QStringLiteral("10,00"));
    EXPECT_EQ(g2(11, 1), QStringLiteral("10,00"));
    EXPECT_EQ(g2(17, 1), QString());
    // The 5933 item counts as 5102 in the file only.
    EXPECT_EQ(g1(11, 2), QStringLiteral("5933"));
    EXPECT_EQ(g1(10, 2), QStringLiteral("7,00"));
    EXPECT_EQ(g2(2, 2), QStringLiteral("5,00"));
    EXPECT_EQ(g2(17, 2), QStringLiteral("<- DIF"));
    // 5405 with an item discount on both sides.
    EXPECT_EQ(g2(3, 3), QStringLiteral("5405"));
    EXPECT_EQ(g2(4, 3), QStringLiteral("7,00"));
    EXPECT_EQ(g2(5, 3), QStringLiteral("1,00"));
    EXPECT_EQ(g2(13, 3), QStringLiteral("7,00"));
    EXPECT_EQ(g2(17, 3), QString());
    // Sale 13 at 23:59 of the last day is listed, without a file.
    EXPECT_THAT(memo().toStdString(), HasSubstr("XML não encontrado: NFC-e:13     Valor: 5,00"));
    EXPECT_THAT(memo().toStdString(), Not(HasSubstr("NFC-e:14")));
    EXPECT_EQ(rotulo("LBContBD"), QStringLiteral("4"));
    EXPECT_EQ(rotulo("LBContDif"), QStringLiteral("1"));
    // 10 + 7 + 7 + 5 + 4: sale 15 has no client row but counts in the period.
    EXPECT_EQ(rotulo("LBToltalNFCe"), QStringLiteral("33,00"));
    EXPECT_THAT(memo().toStdString(), HasSubstr("Encontrado..........: 1 terminal NFC-e"));
    EXPECT_THAT(memo().toStdString(), HasSubstr("Valor total da NFC-e.: 33,00"));
    EXPECT_EQ(rotulo("Label3"), QStringLiteral("1,00"));
    // Totals of the matched sales: 10 + 5 + 7 against 10 + 7 + 7.
    EXPECT_EQ(rotulo("Label15"), QStringLiteral("22,00"));
    EXPECT_EQ(rotulo("Label18"), QStringLiteral("24,00"));
    EXPECT_EQ(rotulo("Label23"), QStringLiteral("-2,00  Reg.: 1"));
    EXPECT_TRUE(campo<QLabel>("Label23")->isVisible());
    EXPECT_EQ(rotulo("LabelSemDif"), QStringLiteral("COM DIFERENÇA:"));
}

// The summary panel: three files against one sale whose file matches it
// has equal totals, yet it is no "SEM DIFERENÇA"; files and sales that all
// pair off are.
TEST_F(Comparacao, PainelMostraDiferencaDeRegistros) {
    struct Caso {
        const char* nome;
        std::vector<int> arquivos;
        std::vector<int> vendas;
        const char* contDif;
        const char* legenda;
        bool diferenca;
        const char* valor;
    } casos[] = {
        {"tres-xml-uma-venda", {21, 22, 23}, {21}, "-2", "COM DIFERENÇA:", true, "Reg.: -2"},
        {"uma-xml-duas-vendas", {31}, {31, 32}, "1", "COM DIFERENÇA:", true, "Reg.: 1"},
        {"pares-iguais", {41, 42}, {41, 42}, "0", "SEM DIFERENÇA:", false, ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TearDown();
        SetUp();
        for (int n : c.arquivos)
            EscreveNFCe(mundo->pastaXml(), {n, {{"5102", "10.00"}}});
        for (int n : c.vendas)
            mundo->venda({n, "10.00", {{5102, "1", "10.00"}}});
        abre();
        compara();
        foto(QStringLiteral("brindor-painel-") + QString::fromLatin1(c.nome));
        EXPECT_EQ(rotulo("LBContDif"), QString::fromLatin1(c.contDif));
        EXPECT_EQ(rotulo("LabelSemDif"), QString::fromUtf8(c.legenda));
        EXPECT_EQ(campo<QLabel>("Label21")->isVisible(), c.diferenca);
        EXPECT_EQ(campo<QLabel>("Label23")->isVisible(), c.diferenca);
        if (c.diferenca)
            EXPECT_EQ(rotulo("Label23"), QString::fromLatin1(c.valor));
        EXPECT_EQ(memo().contains(QStringLiteral("Registros com diferença:")), c.diferenca);
    }
}

// Money read as money: a receipt above R$ 999,99 shown with its thousands
// separator equals the database's value; a sale is paired only with the file
// of its own number; a back office keeping the CNPJ with its mask compares.
TEST_F(Comparacao, CasosCorrigidos) {
    mundo->retaguarda().executaSql(
        QStringLiteral("UPDATE EMPRESA SET CPF_CGC = '11.222.333/0001-81';"));
    EscreveNFCe(mundo->pastaXml(), {7, {{"5102", "1234.50"}}});
    EscreveNFCe(mundo->pastaXml(), {15, {{"5102", "3.00"}}});
    mundo->venda({5, "3.00", {{5102, "1", "3.00"}}});
    mundo->venda({7, "1234.50", {{5102, "1", "1234.50"}}});
    mundo->venda({15, "3.00", {{5102, "1", "3.00"}}});
    abre();
    compara();

    EXPECT_EQ(g1(10, 1), QStringLiteral("1.234,50"));
    EXPECT_EQ(g1(6, 1), QStringLiteral("OK"));
    // Sale 5 has no file: receipt 15 is not taken for it.
    EXPECT_EQ(g2(0, 1), QStringLiteral("5"));
    EXPECT_EQ(g2(9, 1), QString());
    EXPECT_THAT(memo().toStdString(), HasSubstr("XML não encontrado: NFC-e:5     Valor: 3,00"));
    EXPECT_EQ(g2(0, 2), QStringLiteral("7"));
    EXPECT_EQ(g2(11, 2), QStringLiteral("1234,50"));
    EXPECT_EQ(g2(17, 2), QString());
    EXPECT_EQ(g2(9, 3), QStringLiteral("000000015"));
    EXPECT_EQ(g2(17, 3), QString());
}

// The comparison does not start without files, nor for another company's files.
TEST_F(Comparacao, Recusas) {
    abre();
    QStringList mensagens;
    compara(&mensagens);
    EXPECT_EQ(mensagens, QStringList{QStringLiteral("XML não carregado no GRID, VERIFIQUE!")});

    EscreveNFCe(mundo->pastaXml(), {1,
                                    {{"5102", "1.00"}},
                                    QDateTime(QDate(2024, 1, 10), QTime(10, 0)),
                                    QStringLiteral("99888777000161"),
                                    QStringLiteral("OUTRA LOJA LTDA")});
    compara(&mensagens);
    EXPECT_EQ(mensagens, QStringList{QStringLiteral("Diferença XML Emitente x Empresa \r\r"
                                                    "Emitente XML.: OUTRA LOJA LTDA\r"
                                                    "Empresa VELK.: MERCADINHO BOA VISTA LTDA")});
    EXPECT_EQ(campo<QTableWidget>("StringGrid2")->rowCount(), 2);
    EXPECT_EQ(g2(0, 1), QString());
}

// The CSV: the grid's five first columns from the header down, CP1252, CR LF.
TEST_F(Comparacao, CSV) {
    abre();
    const QString arquivo = TfrmPrincipal::ArquivoCSV();
    const auto le = [&] {
        QFile f(arquivo);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << arquivo.toStdString();
        return f.readAll();
    };
    campo<QAbstractButton>("Button2")->click();
    EXPECT_EQ(le(), QByteArray("Data Aut.;  NFCe;Tot Produto;  Desconto;  Vr XML\r\n;;;;\r\n"));

    EscreveNFCe(mundo->pastaXml(), {3, {{"5102", "12.00", "2.00"}}});
    EscreveNFCe(mundo->pastaXml(),
                {4, {{"5102", "1234.50"}}, {}, CnpjLoja, QStringLiteral("AÇÚCAR LTDA"), false});
    mundo->venda({3, "10.00", {{5102, "1", "12.00", "2.00"}}});
    compara();
    campo<QAbstractButton>("Button2")->click();
    const QByteArray csv = le();
    EXPECT_EQ(csv, QByteArray("Data Aut.;  NFCe;Tot Produto;  Desconto;  Vr XML\r\n"
                              "10/01/2024;000000003;       12,00;        2,00;       10,00\r\n"
                              "30/12/1899;000000004;     1234,50;        0,00;     1234,50\r\n"
                              ";;;;\r\n"));
    const QString saida = velk::teste::PastaSaidaTeste(QStringLiteral("brindor"));
    QFile::remove(saida + QStringLiteral("/NFCe.csv"));
    QFile::copy(arquivo, saida + QStringLiteral("/NFCe.csv"));
}
