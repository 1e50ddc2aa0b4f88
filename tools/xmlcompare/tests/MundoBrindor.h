#pragma once
// The world of a comparison-tool test: a temp VELK_ROOT with the installation
// settings, the demo back office and a demo terminal database on the test
// server, CONF.INI naming the back office, and NFC-e files written by the XML
// writer for the demo company.
#include "BancosVelk.h"
#include "UDMBrindor.h"
#include "VelkTeste.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>

namespace brindor::teste {

inline const QString SenhaMestre = QStringLiteral("velk2024");
inline const QString CnpjLoja = QStringLiteral("11222333000181");

// $VELK_ROOT/etc/velk.ini: the test server's login and the master password.
void EscreveInstalacao();
// C:\Windows\Conf.ini as mapped.
void EscreveConfIni(const QString& conteudo);

struct ItemNota {
    QString cfop;
    QString vProd;
    QString vDesc = QStringLiteral("0");
};

struct Nota {
    int nNF = 1;
    QList<ItemNota> itens;
    QDateTime autorizacao = QDateTime(QDate(2024, 1, 10), QTime(10, 0));
    QString cnpj = CnpjLoja;
    QString nome = QStringLiteral("MERCADINHO BOA VISTA LTDA");
    bool protocolo = true;
    QString chave;     // empty: ChaveNFCe(nNF, cnpj, tpEmis)
    QString arquivo;   // empty: the key followed by "-nfe.xml"
    int tpEmis = 1;    // 9: issued offline
    bool pago = false; // paid in cash, the receipt's total
};
// The access key the test's receipts carry: Minas Gerais, January 2024,
// model 65, series 1, emission type `tpEmis`.
QString ChaveNFCe(int nNF, const QString& cnpj = CnpjLoja, int tpEmis = 1);
// The digits of the Id of the file's infNFe (the writer makes the key from
// the receipt's fields).
QString ChaveDoArquivo(const QString& arquivo);
// Writes the receipt as the XML writer does into `pasta`; gives the file.
QString EscreveNFCe(const QString& pasta, const Nota& nota);
// The receipt's file also as its distribution document ("-NFeDFe.xml"), as a
// cancellation leaves it beside the receipt: `embrulhado` wraps the receipt
// with its cancellation event as the consultation writes it; otherwise the
// same text under the second name, as the manager restores a cancelled one.
QString EscreveNFeDFe(const QString& arquivoNFe, bool embrulhado);

// A shop's day as its NFC-e folder keeps it, each file written by the
// program's own writers or as the authority answers: receipt 1 (10,00)
// authorised; receipt 2 (25,47) authorised and cancelled, its processed
// cancellation event beside it; receipt 3 (5,58) first tried normally and
// left without protocol, then issued offline and authorised under its
// contingency key; the last batch request sent (receipt 1's document, no
// protocol); another company's receipt 4 (99,00); a voiding's answer, which
// holds no receipt. Every receipt paid in cash.
struct PastaDoDia {
    QString autorizada, cancelada, evento, primeiraTentativa, contingencia, lote, outroEmitente,
        outroArquivo;
    // All eight, in that order.
    QStringList arquivos() const;
};
// `prefixos`: each file's name starts with its prefix (in the order of
// arguments()), so that a folder listed by name reads them in that order.
PastaDoDia EscrevePastaDoDia(const QString& pasta, const QString& cnpj = CnpjLoja,
                             const QStringList& prefixos = {});

struct ItemVenda {
    int cfop = 5102;
    QString quant = QStringLiteral("1");
    QString valor;
    QString desconto = QStringLiteral("0");
    QString rateio = QStringLiteral("0");
};

struct Venda {
    int nfce = 1;
    QString total;
    QList<ItemVenda> itens;
    QDateTime autorizacao = QDateTime(QDate(2024, 1, 10), QTime(10, 0));
    int cliente = 2;
    bool cancelada = false; // cancelled after its authorisation
};

class MundoBrindor {
public:
    // `comTerminal`: also the demo terminal database, named in TERMINAL.
    explicit MundoBrindor(bool comTerminal = true);
    ~MundoBrindor();

    velk::teste::BancoRetaguardaTeste& retaguarda() { return *m_retaguarda; }
    velk::teste::BancoTerminalTeste& terminal() { return *m_terminal; }
    TDM& dm() { return *m_dm; }
    QString raiz() const { return m_raiz.raiz(); }
    // Folder of the receipts' files ($VELK_ROOT/xmls).
    QString pastaXml() const;

    // An authorised sale of the terminal with its items.
    void venda(const Venda& v) { vendas({v}); }
    // Several sales in one script.
    void vendas(const QList<Venda>& lista);

private:
    velk::teste::RaizTemporaria m_raiz;
    std::unique_ptr<velk::teste::BancoRetaguardaTeste> m_retaguarda;
    std::unique_ptr<velk::teste::BancoTerminalTeste> m_terminal;
    std::unique_ptr<TDM> m_dm;
    int m_codVenda = 1000;
};

} // namespace brindor::teste
