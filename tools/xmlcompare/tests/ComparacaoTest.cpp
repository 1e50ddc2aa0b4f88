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
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tuple>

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
    void compara(QStringList* mensagens = nullptr) { aperta("Button3", mensagens); }
    // Presses the button; without `mensagens` no message box may come.
    void aperta(const char* botao, QStringList* mensagens = nullptr) {
        velk::teste::RoteiroModal roteiro;
        QStringList vistas;
        velk::DefineTratadorModal([&](QDialog& d) {
            if (auto* c = qobject_cast<QMessageBox*>(&d))
                vistas << c->text();
            d.accept();
        });
        campo<QAbstractButton>(botao)->click();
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
    // Every sale of the period, 10 + 5 + 7 + 5, against every file, 10 + 7 + 7.
    EXPECT_EQ(rotulo("Label15"), QStringLiteral("27,00"));
    EXPECT_EQ(rotulo("Label18"), QStringLiteral("24,00"));
    EXPECT_EQ(rotulo("Label23"), QStringLiteral("3,00  Reg.: 1"));
    EXPECT_TRUE(campo<QLabel>("Label23")->isVisible());
    EXPECT_EQ(rotulo("LabelSemDif"), QStringLiteral("COM DIFERENÇA:"));
}

// The summary panel says "COM DIFERENÇA" whenever a sale of the period has
// no file, an issued file has no sale of the period or the totals differ.
// The ledger's total holds every sale of the period, so a missing file is a
// difference of its value; a receipt kept under two names is one receipt; a
// cancelled sale's file is that sale's, not an issued receipt.
TEST_F(Comparacao, PainelMostraCadaDiferenca) {
    // A file: its number, value and second name (0 none, 1 the same text, 2
    // wrapped with the cancellation event).
    struct Arquivo {
        int numero;
        const char* valor;
        int dfe = 0;
    };
    struct VendaCaso {
        int numero;
        const char* valor;
        bool cancelada = false;
        int mes = 1;
    };
    struct Caso {
        const char* nome;
        std::vector<Arquivo> arquivos;
        std::vector<VendaCaso> vendas;
        const char* contXML;
        const char* contDif;
        const char* legenda;
        const char* livro;
        const char* xml;
        const char* diferenca; // "" when the panel shows none
        std::vector<const char*> memo;
    };
    // A shop's day: receipts 1 and 4 cancelled, 2, 3, 5, 6 and 8 issued
    // (96,98 in all).
    const std::vector<VendaCaso> dia = {
        {1, "4.79", true}, {2, "10.00"}, {3, "12.28"}, {4, "8.12", true},
        {5, "22.01"},      {6, "32.73"}, {8, "19.96"},
    };
    const Caso casos[] = {
        {"dois-recibos-removidos",
         {{1, "4.79"}, {2, "10.00"}, {3, "12.28"}, {4, "8.12"}, {5, "22.01"}},
         dia,
         "3",
         "2",
         "COM DIFERENÇA:",
         "96,98",
         "44,29",
         "52,69  Reg.: 2",
         {"XML não encontrado: NFC-e:6     Valor: 32,73",
          "XML não encontrado: NFC-e:8     Valor: 19,96",
          "NFC-e cancelada: 000000001  XML: 4,79  BD: 4,79",
          "NFC-e cancelada: 000000004  XML: 8,12  BD: 8,12"}},
        {"transmitidas-completa",
         {{1, "4.79", 1},
          {2, "10.00"},
          {3, "12.28"},
          {4, "8.12", 2},
          {5, "22.01"},
          {6, "32.73"},
          {8, "19.96"}},
         dia,
         "5",
         "0",
         "SEM DIFERENÇA:",
         "96,98",
         "96,98",
         "",
         {"NFC-e cancelada: 000000004  XML: 8,12  BD: 8,12"}},
        // Same count and same totals, yet the file of January's sale 7 is
        // missing and the file of February's sale 9 is no sale of January.
        {"arquivo-de-outro-periodo",
         {{2, "10.00"}, {9, "10.00"}},
         {{2, "10.00"}, {7, "10.00"}, {9, "10.00", false, 2}},
         "2",
         "0",
         "COM DIFERENÇA:",
         "20,00",
         "20,00",
         "0,00",
         {"XML não encontrado: NFC-e:7     Valor: 10,00",
          "NFC-e sem venda no período: 000000009  XML: 10,00"}},
        {"tres-xml-uma-venda",
         {{21, "10.00"}, {22, "10.00"}, {23, "10.00"}},
         {{21, "10.00"}},
         "3",
         "-2",
         "COM DIFERENÇA:",
         "10,00",
         "30,00",
         "-20,00  Reg.: -2",
         {"NFC-e SEM REGISTRO NO BANCO: 000000022  XML: 10,00  BD: 0.00",
          "NFC-e sem venda no período: 000000023  XML: 10,00",
          "Registros com diferença:  XML: 3  BD: 1  Dif: -2"}},
        {"uma-xml-duas-vendas",
         {{31, "10.00"}},
         {{31, "10.00"}, {32, "10.00"}},
         "1",
         "1",
         "COM DIFERENÇA:",
         "20,00",
         "10,00",
         "10,00  Reg.: 1",
         {"XML não encontrado: NFC-e:32     Valor: 10,00"}},
        {"pares-iguais",
         {{41, "10.00", 1}, {42, "10.00"}},
         {{41, "10.00"}, {42, "10.00"}},
         "2",
         "0",
         "SEM DIFERENÇA:",
         "20,00",
         "20,00",
         "",
         {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TearDown();
        SetUp();
        for (const Arquivo& a : c.arquivos) {
            const QString arquivo = EscreveNFCe(
                mundo->pastaXml(), {a.numero, {{"5102", QString::fromLatin1(a.valor)}}});
            if (a.dfe)
                EscreveNFeDFe(arquivo, a.dfe == 2);
        }
        QList<Venda> vendas;
        for (const VendaCaso& v : c.vendas)
            vendas.append({v.numero,
                           QString::fromLatin1(v.valor),
                           {{5102, "1", QString::fromLatin1(v.valor)}},
                           QDateTime(QDate(2024, v.mes, 10), QTime(10, 0)),
                           2,
                           v.cancelada});
        mundo->vendas(vendas);
        abre();
        compara();
        foto(QStringLiteral("brindor-painel-") + QString::fromLatin1(c.nome));
        const bool diferenca = *c.diferenca != 0;
        EXPECT_EQ(rotulo("LBContXML"), QString::fromLatin1(c.contXML));
        EXPECT_EQ(rotulo("LBContDif"), QString::fromLatin1(c.contDif));
        EXPECT_EQ(rotulo("LabelSemDif"), QString::fromUtf8(c.legenda));
        EXPECT_EQ(rotulo("Label15"), QString::fromLatin1(c.livro));
        EXPECT_EQ(rotulo("LBTotalLivroSaida"), QString::fromLatin1(c.livro));
        EXPECT_EQ(rotulo("Label18"), QString::fromLatin1(c.xml));
        EXPECT_EQ(campo<QLabel>("Label21")->isVisible(), diferenca);
        EXPECT_EQ(campo<QLabel>("Label23")->isVisible(), diferenca);
        if (diferenca) {
            EXPECT_EQ(rotulo("Label23"), QString::fromUtf8(c.diferenca));
        }
        for (const char* linha : c.memo)
            EXPECT_THAT(memo().toStdString(), HasSubstr(linha));
    }
}

// Every file is checked against the company as it is read: another
// emitter's file is named and never compared, first or last in the folder,
// even with one of the shop's keys; a key found in several files is named;
// and on a folder that holds every sale the totals and counts agree.
TEST_F(Comparacao, CadaArquivoDaPasta) {
    const QString outra = QStringLiteral("99888777000166");
    const QString nomeOutra = QStringLiteral("OUTRA LOJA LTDA");
    const auto estranho = [&](int numero, const char* valor, const QString& arquivo,
                              const QString& chave = QString()) {
        EscreveNFCe(mundo->pastaXml(), {numero,
                                        {{"5102", QString::fromLatin1(valor)}},
                                        QDateTime(QDate(2024, 1, 10), QTime(10, 0)),
                                        outra,
                                        nomeOutra,
                                        true,
                                        chave,
                                        arquivo});
    };
    const auto daLoja = [&](int numero, const char* valor) {
        return EscreveNFCe(mundo->pastaXml(), {numero, {{"5102", QString::fromLatin1(valor)}}});
    };
    const auto linhaEstranho = [&](const char* arquivo, const QString& chave) {
        return QStringLiteral("XML de outro emitente: ") + QString::fromLatin1(arquivo) +
               QStringLiteral("  Chave: ") + chave + QStringLiteral("  CNPJ: ") + outra +
               QStringLiteral("  ") + nomeOutra;
    };
    struct Caso {
        const char* nome;
        std::function<void()> prepara;
        int linhas;            // grid-1 rows of the shop's receipts
        const char* registros; // issued receipts, one per sale
        const char* total;
        QStringList memo;
    };
    const Caso casos[] = {
        {"outro-emitente-primeiro",
         [&] {
             estranho(50, "10.00", QStringLiteral("0-outra.xml"));
             daLoja(7, "10.00");
             mundo->venda({7, "10.00", {{5102, "1", "10.00"}}});
         },
         1,
         "1",
         "10,00",
         {linhaEstranho("0-outra.xml", ChaveNFCe(50, outra)),
          QStringLiteral("Arquivos XML: 2  NFC-e da empresa: 1 (10,00) = emitidas: 1 (10,00) + "
                         "canceladas: 0 (0,00)  chave repetida: 0  outro emitente: 1  "
                         "ilegíveis: 0")}},
        {"outro-emitente-ultimo",
         [&] {
             daLoja(7, "10.00");
             estranho(50, "10.00", QStringLiteral("z-outra.xml"));
             mundo->venda({7, "10.00", {{5102, "1", "10.00"}}});
         },
         1,
         "1",
         "10,00",
         {linhaEstranho("z-outra.xml", ChaveNFCe(50, outra))}},
        {"outro-emitente-com-chave-da-loja",
         [&] {
             estranho(7, "99.00", QStringLiteral("0-outra.xml"), ChaveNFCe(7));
             daLoja(7, "10.00");
             mundo->venda({7, "10.00", {{5102, "1", "10.00"}}});
         },
         1,
         "1",
         "10,00",
         {linhaEstranho("0-outra.xml", ChaveNFCe(7))}},
        {"chave-repetida",
         [&] {
             const QString arquivo = daLoja(7, "10.00");
             QFile::copy(arquivo, mundo->pastaXml() + QStringLiteral("/copia.xml"));
             mundo->venda({7, "10.00", {{5102, "1", "10.00"}}});
         },
         1,
         "1",
         "10,00",
         {QStringLiteral("Chave repetida: ") + ChaveNFCe(7) + QStringLiteral("  lida de ") +
          ChaveNFCe(7) + QStringLiteral("-nfe.xml, também em copia.xml")}},
        // Receipts 1 and 4 cancelled, each beside its distribution document;
        // 2, 3 and 5 issued; a foreign file read first.
        {"pasta-completa",
         [&] {
             estranho(2, "55.00", QStringLiteral("0-outra.xml"), ChaveNFCe(2));
             EscreveNFeDFe(daLoja(1, "4.79"), false);
             daLoja(2, "10.00");
             daLoja(3, "12.28");
             EscreveNFeDFe(daLoja(4, "8.12"), true);
             daLoja(5, "22.01");
             QList<Venda> vendas;
             for (const auto& [n, valor, cancelada] :
                  {std::tuple{1, "4.79", true}, std::tuple{2, "10.00", false},
                   std::tuple{3, "12.28", false}, std::tuple{4, "8.12", true},
                   std::tuple{5, "22.01", false}})
                 vendas.append({n,
                                QString::fromLatin1(valor),
                                {{5102, "1", QString::fromLatin1(valor)}},
                                QDateTime(QDate(2024, 1, 10), QTime(10, 0)),
                                2,
                                cancelada});
             mundo->vendas(vendas);
         },
         5,
         "3",
         "44,29",
         {linhaEstranho("0-outra.xml", ChaveNFCe(2)),
          QStringLiteral("Chave repetida: ") + ChaveNFCe(1) + QStringLiteral("  lida de ") +
              ChaveNFCe(1) + QStringLiteral("-nfe.xml, também em ") + ChaveNFCe(1) +
              QStringLiteral("-NFeDFe.xml"),
          QStringLiteral("NFC-e cancelada: 000000004  XML: 8,12  BD: 8,12"),
          QStringLiteral("Arquivos XML: 8  NFC-e da empresa: 5 (57,20) = emitidas: 3 (44,29) + "
                         "canceladas: 2 (12,91)  chave repetida: 2  outro emitente: 1  "
                         "ilegíveis: 0")}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TearDown();
        SetUp();
        c.prepara();
        abre();
        compara();
        foto(QStringLiteral("brindor-arquivos-") + QString::fromLatin1(c.nome));
        // Only the shop's receipts are rows, each equal to its sale.
        EXPECT_EQ(campo<QTableWidget>("StringGrid1")->rowCount(), c.linhas + 2);
        for (int lin = 1; lin <= c.linhas; ++lin)
            EXPECT_EQ(g1(6, lin), QStringLiteral("OK")) << lin;
        for (const QString& linha : c.memo)
            EXPECT_THAT(memo().toStdString(), HasSubstr(linha.toStdString()));
        EXPECT_THAT(memo().toStdString(), Not(HasSubstr("sem venda no período")));
        // Every total and count agrees with its neighbours.
        EXPECT_EQ(rotulo("LabelSemDif"), QStringLiteral("SEM DIFERENÇA:"));
        for (const char* nome : {"LBContXML", "LBContBD"})
            EXPECT_EQ(rotulo(nome), QString::fromLatin1(c.registros)) << nome;
        EXPECT_EQ(rotulo("LBContDif"), QStringLiteral("0"));
        for (const char* nome :
             {"LBTotNFCe", "LBTot_5102", "Label18", "Label15", "LBTotalLivroSaida", "LBToltalNFCe"})
            EXPECT_EQ(rotulo(nome), QString::fromLatin1(c.total)) << nome;
        EXPECT_EQ(rotulo("LBDifXMLxLivro"), QStringLiteral("0,00"));
        EXPECT_FALSE(campo<QLabel>("Label23")->isVisible());
    }
    // Each total says what it adds.
    for (const char* nome :
         {"LBTotNFCe", "LBContXML", "LBContBD", "LBContDif", "LBTotalLivroSaida", "LBDifXMLxLivro",
          "LBToltalNFCe", "Lbdesc", "LBTot_5102", "LBTot_5405", "Label15", "Label18", "Label23"})
        EXPECT_FALSE(campo<QLabel>(nome)->toolTip().isEmpty()) << nome;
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
    // The clerk is told where the file is.
    QStringList mensagens;
    aperta("Button2", &mensagens);
    EXPECT_EQ(mensagens, QStringList{QStringLiteral("Arquivo CSV gravado em: ") +
                                     QDir::toNativeSeparators(arquivo)});
    const QByteArray cabecalho(
        "Data Aut.;  NFCe;Tot Produto;  Desconto;  Vr XML;Situa\xE7\xE3o;Vr Cancelada\r\n");
    EXPECT_EQ(le(), cabecalho + ";;;;;;\r\n");

    EscreveNFCe(mundo->pastaXml(), {3, {{"5102", "12.00", "2.00"}}});
    EscreveNFCe(
        mundo->pastaXml(),
        {4, {{"5102", "1234.50"}}, {}, CnpjLoja, QStringLiteral("AÇÚCAR LTDA"), false, {}, {}});
    mundo->venda({3, "10.00", {{5102, "1", "12.00", "2.00"}}});
    compara();
    aperta("Button2", &mensagens);
    const QByteArray csv = le();
    EXPECT_EQ(csv, cabecalho + "10/01/2024;000000003;       12,00;        2,00;       10,00;;\r\n"
                               "30/12/1899;000000004;     1234,50;        0,00;     1234,50;;\r\n"
                               ";;;;;;\r\n");
    const QString saida = velk::teste::PastaSaidaTeste(QStringLiteral("brindor"));
    QFile::remove(saida + QStringLiteral("/NFCe.csv"));
    QFile::copy(arquivo, saida + QStringLiteral("/NFCe.csv"));
}

// A shop's day as its folder keeps it, its files read in several orders:
// only the receipts are compared, number 3 from its authorised contingency
// document; its first try, the batch request, the voiding's answer and
// another company's receipt are named and never rows; the cancelled receipt
// is marked in the grid and in the CSV, whose money adds up to the screen's.
TEST_F(Comparacao, PastaDoDia) {
    const struct {
        const char* nome;
        QStringList prefixos; // of PastaDoDia's files, in its order
    } casos[] = {
        {"por-nome", {}},
        {"tentativa-lote-e-evento-antes", {"6-", "7-", "3-", "1-", "5-", "2-", "4-", "8-"}},
        {"invertida", {"8-", "7-", "6-", "5-", "4-", "3-", "2-", "1-"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        TearDown();
        SetUp();
        const PastaDoDia dia = EscrevePastaDoDia(mundo->pastaXml(), CnpjLoja, c.prefixos);
        QList<Venda> vendas;
        for (const auto& [n, valor, cancelada] :
             {std::tuple{1, "10.00", false}, std::tuple{2, "25.47", true},
              std::tuple{3, "5.58", false}})
            vendas.append({n,
                           QString::fromLatin1(valor),
                           {{5102, "1", QString::fromLatin1(valor)}},
                           QDateTime(QDate(2024, 1, 10), QTime(10, 0)),
                           2,
                           cancelada});
        mundo->vendas(vendas);
        abre();
        compara();
        foto(QStringLiteral("brindor-pasta-do-dia-") + QString::fromLatin1(c.nome));

        // Three receipts, each with its mark.
        QStringList linhas;
        for (int lin = 1; lin < campo<QTableWidget>("StringGrid1")->rowCount() - 1; ++lin)
            linhas << g1(1, lin) + u'|' + g1(5, lin) + u'|' + g1(6, lin) + u'|' + g1(13, lin);
        linhas.sort();
        EXPECT_EQ(linhas,
                  (QStringList{QStringLiteral("000000001|%1|OK|").arg(ChaveNFCe(1)),
                               QStringLiteral("000000002|%1|OK|Cancelada").arg(ChaveNFCe(2)),
                               QStringLiteral("000000003|%1|OK|").arg(ChaveNFCe(3, CnpjLoja, 9))}));
        EXPECT_EQ(rotulo("LabelSemDif"), QStringLiteral("SEM DIFERENÇA:"));
        EXPECT_EQ(rotulo("LBContXML"), QStringLiteral("2"));
        EXPECT_EQ(rotulo("LBContBD"), QStringLiteral("2"));
        for (const char* nome : {"LBTotNFCe", "Label18", "Label15"})
            EXPECT_EQ(rotulo(nome), QStringLiteral("15,58")) << nome;
        const auto nome = [](const QString& arquivo) { return QFileInfo(arquivo).fileName(); };
        for (const QString& linha :
             {QStringLiteral("NFC-e 3 sem protocolo (chave %1) não é NFC-e emitida: o número "
                             "está em %2: %3")
                  .arg(ChaveDoArquivo(dia.primeiraTentativa), nome(dia.contingencia),
                       nome(dia.primeiraTentativa)),
              QStringLiteral("Lote de envio (enviNFe), não é NFC-e emitida: ") + nome(dia.lote),
              QStringLiteral("Não é NFC-e nem evento (retInutNFe): ") + nome(dia.outroArquivo),
              QStringLiteral("XML de outro emitente: ") + nome(dia.outroEmitente),
              QStringLiteral("NFC-e cancelada: 000000002  XML: 25,47  BD: 25,47")})
            EXPECT_THAT(memo().toStdString(), HasSubstr(linha.toStdString()));
        EXPECT_THAT(memo().toStdString(), Not(HasSubstr("sem venda no período")));

        // The CSV: the cancelled receipt marked with its value apart; the
        // money columns add up to the screen's.
        QStringList mensagens;
        aperta("Button2", &mensagens);
        QFile f(TfrmPrincipal::ArquivoCSV());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QStringList csv =
            velk::DeCp1252(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ASSERT_EQ(csv.size(), 5) << csv.join(u'\n').toStdString();
        EXPECT_EQ(csv[0],
                  QStringLiteral(
                      "Data Aut.;  NFCe;Tot Produto;  Desconto;  Vr XML;Situação;Vr Cancelada"));
        velk::Currency total, desconto;
        QStringList canceladas;
        for (const QString& linha : csv.mid(1)) {
            const QStringList campos = linha.split(u';');
            ASSERT_EQ(campos.size(), 7) << linha.toStdString();
            total += velk::Currency::DeTextoBr(campos[4].trimmed()).value_or(velk::Currency());
            desconto += velk::Currency::DeTextoBr(campos[3].trimmed()).value_or(velk::Currency());
            if (!campos[5].isEmpty())
                canceladas << linha;
        }
        EXPECT_EQ(velk::Currency(total).ParaTextoBr(2, false), rotulo("LBTotNFCe"));
        EXPECT_EQ(velk::Currency(desconto).ParaTextoBr(2, true), rotulo("Lbdesc"));
        EXPECT_EQ(canceladas,
                  QStringList{QStringLiteral("10/01/2024;000000002;;;;Cancelada;       25,47")});
    }
}

// "Limpar" leaves nothing of the last comparison on screen: the file list,
// the totals under grid 1, the summary panel and the period's totals.
TEST_F(Comparacao, LimparApagaTudo) {
    EscreveNFCe(mundo->pastaXml(), {3, {{"5102", "12.00", "2.00"}, {"5405", "4.00"}}});
    mundo->venda({3, "14.00", {{5102, "1", "12.00", "2.00"}, {5405, "1", "4.00"}}});
    mundo->venda({5, "3.00", {{5102, "1", "3.00"}}});
    abre();
    compara();
    ASSERT_EQ(campo<QListWidget>("FileListBox1")->count(), 1);
    ASSERT_TRUE(campo<QWidget>("Panel2")->isVisible());
    ASSERT_EQ(rotulo("LBTot_5405"), QStringLiteral("4,00"));
    aperta("SpeedButton2");
    foto(QStringLiteral("brindor-limpo"));

    EXPECT_EQ(campo<QListWidget>("FileListBox1")->count(), 0);
    EXPECT_FALSE(campo<QWidget>("Panel2")->isVisible());
    EXPECT_EQ(memo(), QString());
    EXPECT_EQ(campo<QTableWidget>("StringGrid1")->rowCount(), 2);
    EXPECT_EQ(campo<QTableWidget>("StringGrid2")->rowCount(), 2);
    EXPECT_EQ(g2(0, 1), QString());
    for (const char* nome : {"LBContXML", "LBContBD", "LBContDif", "LBQtde"})
        EXPECT_EQ(rotulo(nome), QStringLiteral("0")) << nome;
    for (const char* nome :
         {"LBTotNFCe", "LBTotalLivroSaida", "LBDifXMLxLivro", "Lbdesc", "LBTot_5102", "LBTot_5405",
          "LBToltalNFCe", "Label3", "Label22", "Label15", "Label18"})
        EXPECT_EQ(rotulo(nome), QStringLiteral("0,00")) << nome;
    // The folder stays: the next comparison reads it again.
    EXPECT_EQ(campo<QLineEdit>("Edit1")->text(), mundo->pastaXml());
    compara();
    EXPECT_EQ(campo<QListWidget>("FileListBox1")->count(), 1);
    EXPECT_EQ(rotulo("LBContBD"), QStringLiteral("2"));
}

// A point over the n-th character of a date field's text.
QPoint PontoDoTexto(QDateEdit* d, int n) {
    auto* linha = d->findChild<QLineEdit*>();
    const QFontMetrics fm(linha->font());
    const int x =
        fm.horizontalAdvance(d->text().left(n)) + fm.horizontalAdvance(d->text().at(n)) / 2 + 4;
    return linha->mapTo(d, QPoint(x, linha->height() / 2));
}

// The period is typed as a date is written, day, month and year, however the
// field got the keyboard: by Tab, by a click or as "Localizar" leaves it.
TEST_F(Comparacao, PeriodoDigitado) {
    abre();
    janela->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(janela.get()));
    struct Caso {
        const char* nome;
        const char* campo;
        std::function<void(QDateEdit*)> foca;
        const char* digitos;
        QDate esperada;
        QDate antes = QDate(2024, 1, 31); // the date typed over
    } casos[] = {
        {"tab", "DTi",
         [&](QDateEdit*) {
             campo<QWidget>("Button3")->setFocus(Qt::OtherFocusReason);
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
         },
         "05022025", QDate(2025, 2, 5)},
        {"clique-no-dia", "DTf",
         [&](QDateEdit* d) { QTest::mouseClick(d, Qt::LeftButton, {}, PontoDoTexto(d, 1)); },
         "28022025", QDate(2025, 2, 28)},
        {"clique-no-mes", "DTi",
         [&](QDateEdit* d) { QTest::mouseClick(d, Qt::LeftButton, {}, PontoDoTexto(d, 4)); },
         "15012024", QDate(2024, 1, 15)},
        {"clique-no-ano", "DTf",
         [&](QDateEdit* d) { QTest::mouseClick(d, Qt::LeftButton, {}, PontoDoTexto(d, 8)); },
         "30062024", QDate(2024, 6, 30)},
        {"foco-do-programa", "DTi", [&](QDateEdit* d) { d->setFocus(Qt::OtherFocusReason); },
         "01032024", QDate(2024, 3, 1)},
        // A day the month shown before has not: it stays once its month is typed.
        {"31-sobre-novembro", "DTf", [&](QDateEdit* d) { d->setFocus(Qt::OtherFocusReason); },
         "31122026", QDate(2026, 12, 31), QDate(2026, 11, 30)},
        {"31-sobre-junho-clique-no-mes", "DTf",
         [&](QDateEdit* d) { QTest::mouseClick(d, Qt::LeftButton, {}, PontoDoTexto(d, 4)); },
         "31012025", QDate(2025, 1, 31), QDate(2024, 6, 30)},
        {"29-de-fevereiro-no-ano-digitado", "DTi",
         [&](QDateEdit* d) { QTest::mouseClick(d, Qt::LeftButton, {}, PontoDoTexto(d, 1)); },
         "29022028", QDate(2028, 2, 29), QDate(2027, 2, 28)},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        QDateEdit* d = campo<QDateEdit>(c.campo);
        // Nothing keeps the keyboard from the case before.
        campo<QWidget>("Button3")->setFocus(Qt::OtherFocusReason);
        d->setDate(c.antes);
        c.foca(d);
        ASSERT_TRUE(d->hasFocus());
        QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(c.digitos));
        EXPECT_EQ(d->date(), c.esperada) << d->text().toStdString();
    }
}

// A file that cannot be read is named in the summary, not only counted.
TEST_F(Comparacao, ArquivosIlegiveisNomeados) {
    EscreveNFCe(mundo->pastaXml(), {7, {{"5102", QStringLiteral("10.00")}}});
    for (const auto& [nome, conteudo] :
         {std::pair{"cortado.xml", QByteArrayLiteral("<nfeProc><NFe><infNFe Id=\"NFe3")},
          std::pair{"vazio.xml", QByteArray()}}) {
        QFile f(mundo->pastaXml() + u'/' + QString::fromLatin1(nome));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(conteudo);
    }
    mundo->venda({7, "10.00", {{5102, "1", "10.00"}}});
    abre();
    compara();
    EXPECT_THAT(memo().toStdString(),
                HasSubstr("outro emitente: 0  ilegíveis: 2 (cortado.xml, vazio.xml)"));
}
