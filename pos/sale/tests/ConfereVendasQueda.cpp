/*
 * Checks the sales left on the terminal after a crash against the terminal's own tables, the fake
 * tax authority and the back office's stock. LeVendas reads the sales and gives each a state;
 * ConfereVendasQueda then checks state, money, key and stock proof sale by sale, and finally
 * compares the authority's keys and the back office's balances with what the sales add up to. The
 * state decides what each check expects, so an error in Classifica misleads them all. The starting
 * balances must be read before the sales under test are posted.
 */
#include "ConfereVendasQueda.h"

#include "BancoTeste.h"
#include "MundoCaixa.h"
#include "UBaixaEstoqueVenda.h"
#include "UBanco.h"
#include "UDM.h"
#include "UDMVELK.h"
#include "UECF.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <set>
#include <vector>

using velk::Currency;

namespace teste {

namespace {

// The connections closed before a child process runs. One added to either data module must be
// added here too, or it stays open while the child works on the databases. The pointers own
// nothing and need DM and DMVELK to exist.
std::vector<TConexaoFirebird*> Conexoes() {
    return {&DM->IBDatabase,          &DM->IBServer,
            &DM->IBDataVendaNFCe,     &DM->IBDataEstoque,
            &DM->IBDataClientes,      &DM->IBDataAuto,
            &DMVELK->IBDataVELK,      &DMVELK->IBDataVELKEstoque,
            &DMVELK->IBDataVELKVenda, &DMVELK->IBDataVELKClientes,
            &DMVELK->IBDataVELKXML,   &DMVELK->IBDataAux,
            &DMVELK->IBDataVELKKit};
}

// Query rows arrive as text; amounts are summed as Currency rather than double, so the equality
// checks on them are not upset by binary fractions.
Currency Numero(const QString& texto) {
    return ValorMonetario(QVariant(texto));
}

// Comparisons go through std::string because GoogleTest prints it readably when they fail.
std::string s(const QString& t) {
    return t.toStdString();
}

// The key in the document's Id ("NFe" and 44 digits); empty when none.
QString ChaveDoDocumento(const QByteArray& xml) {
    static const QRegularExpression id(QStringLiteral("Id=\"NFe(\\d{44})\""));
    return id.match(QString::fromUtf8(xml)).captured(1);
}

// Returns the text of the first element with this tag. It matches only a tag without attributes
// and content without child elements; a missing element and an empty one both give an empty
// string. The tag goes into the pattern unescaped, so it must be a plain name.
QString Elemento(const QByteArray& xml, const char* tag) {
    const QRegularExpression re(QStringLiteral("<%1>([^<]*)</%1>").arg(QLatin1String(tag)));
    return re.match(QString::fromUtf8(xml)).captured(1);
}

// Series and number of a key.
struct NumeroChave {
    // The defaults of -1 mean no number, and cannot equal a sale read by LeVendas, where missing
    // values become 0. The defaulted comparison below also lets the type serve as a key in
    // std::map and std::set.
    int serie = -1;
    qint64 numero = -1;
    auto operator<=>(const NumeroChave&) const = default;
};

NumeroChave DaChave(const QString& chave) {
    // Counted from 0, characters 22 to 24 of a key are the series and 25 to 33 the number: 001
    // followed by 000000123 gives series 1, number 123. Any other length gives the -1 defaults
    // instead of a half-read number.
    return chave.size() == 44 ? NumeroChave{chave.mid(22, 3).toInt(), chave.mid(25, 9).toLongLong()}
                              : NumeroChave{};
}

// A contingency document kept on disk for its resend ("<key>-nfe.xml" under
// the installation's root); empty when there is none.
QByteArray ArquivoGuardado(const QString& chave) {
    QDirIterator it(qEnvironmentVariable("VELK_ROOT"), {chave + QStringLiteral("-nfe.xml")},
                    QDir::Files, QDirIterator::Subdirectories);
    // The first match that opens is returned; one that cannot be opened is passed over and the
    // search goes on.
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            return f.readAll();
    }
    return {};
}

// What a sale turned out to be, derived from its row by Classifica. Desconhecido is no valid
// outcome: ConfereEstadoLocal fails on it.
enum class Estado { Autorizada, Contingencia, Cancelada, Inutilizada, NuncaEmitida, Desconhecido };

const char* Nome(Estado e) {
    // There is no default label, so the compiler can warn when a new state is left without a name.
    // The names hold accented UTF-8 text, which is why the trace reads them with fromUtf8.
    switch (e) {
    case Estado::Autorizada:
        return "autorizada";
    case Estado::Contingencia:
        return "em contingência";
    case Estado::Cancelada:
        return "cancelada";
    case Estado::Inutilizada:
        return "inutilizada";
    case Estado::NuncaEmitida:
        return "nunca emitida";
    case Estado::Desconhecido:
        break;
    }
    return "desconhecido";
}

// Tells whether the sale stands, that is, whether its money and stock must count. A contingency
// sale stands before the authority has answered, since its document was already printed.
bool Permanece(Estado e) {
    return e == Estado::Autorizada || e == Estado::Contingencia;
}

// One row of VENDAS, with nulls already turned into 0 or empty text by the query, so a missing
// value and a zero look the same here. estado is not a column; it is worked out from the other
// fields.
struct Venda {
    int cod = 0;
    int numero = 0;
    int serie = 0;
    QString chave;
    QString protocolo;
    QString nfceCancelada;
    int canceladaVen = 0;
    int offline = 0;
    QString status;
    int statusExporta = 0;
    int exportaCancelada = 0;
    Currency total;
    QString pedidoCancelamento;
    Estado estado = Estado::Desconhecido;
};

Estado Classifica(const Venda& v) {
    // A voided number is marked NFCE_CANCELADA "S" too.
    if (v.status == u"Inutilizada")
        return Estado::Inutilizada;
    // The order of the tests matters. A cancelled receipt keeps the protocol of its authorisation,
    // so this must come before the protocol test or it would pass for authorised.
    if (v.nfceCancelada == u"S")
        return Estado::Cancelada;
    // Cancelled on the terminal without a fiscal cancellation. If the authority nevertheless holds
    // a live note for the number, ConfereChave reports it.
    if (v.canceladaVen == 1)
        return Estado::NuncaEmitida;
    if (!v.protocolo.isEmpty())
        return Estado::Autorizada;
    // The offline flag alone does not make a contingency sale; without a key there is no document
    // to resend.
    if (v.offline == 1 && !v.chave.isEmpty())
        return Estado::Contingencia;
    // Left open by a crash before its number was drawn: the start took its
    // money back; it never became a receipt.
    if (v.numero == 0 && v.chave.isEmpty())
        return Estado::NuncaEmitida;
    // Reached, for example, by a sale that drew a number but has no protocol, is not offline and
    // was not cancelled: the restart left it unresolved.
    return Estado::Desconhecido;
}

// What the start (or a voiding of a number that never had a sale) writes as
// the key of a number that never had a document.
bool ChaveProvisoria(const Venda& v) {
    // For number 123 this is 41 zeros and then 123. Such a key does not carry the number in its
    // usual place, so DaChave would read series 0, number 0 from it.
    return v.chave == QString::number(v.numero).rightJustified(44, u'0');
}

std::vector<Venda> LeVendas() {
    std::vector<Venda> vendas;
    // The column order is fixed by the indexes c[0] to c[12] below. A new column belongs at the
    // end, and the size check has to grow with it.
    const QStringList linhas = velk::teste::LinhasDaConsulta(
        DM->IBDatabase.Banco(),
        QStringLiteral(
            "SELECT COD_VEN, COALESCE(NFCE_NUM, 0), COALESCE(NFCE_SERIE, 0), "
            "COALESCE(CHAVE_NFCE, ''), COALESCE(NFCE_PROTOCOLO, ''), COALESCE(NFCE_CANCELADA, ''), "
            "COALESCE(CANCELADA_VEN, 0), COALESCE(OFFLINE, 0), COALESCE(NFCE_STATUS, ''), "
            "COALESCE(STATUS_EXPORTA, 0), COALESCE(EXPORTA_CANCELADA, 0), COALESCE(TOTAL_VEN, 0), "
            "COALESCE(CAST(NFCE_PEDIDO_CANCELAMENTO AS VARCHAR(30)), '') FROM VENDAS ORDER BY "
            "COD_VEN"));
    for (const QString& linha : linhas) {
        const QStringList c = linha.split(u'|');
        // A row with too few columns fails the test but does not stop it; the other sales are
        // still read and checked.
        if (c.size() < 13) {
            ADD_FAILURE() << "linha de VENDAS ilegível: " << s(linha);
            continue;
        }
        Venda v;
        v.cod = c[0].toInt();
        v.numero = c[1].toInt();
        v.serie = c[2].toInt();
        v.chave = c[3];
        v.protocolo = c[4];
        v.nfceCancelada = c[5];
        v.canceladaVen = c[6].toInt();
        v.offline = c[7].toInt();
        v.status = c[8];
        v.statusExporta = c[9].toInt();
        v.exportaCancelada = c[10].toInt();
        v.total = Numero(c[11]);
        v.pedidoCancelamento = c[12];
        // Must follow the assignments above, because the state is derived from those fields.
        v.estado = Classifica(v);
        vendas.push_back(v);
    }
    return vendas;
}

// The sale's local state agrees with what it is.
void ConfereEstadoLocal(MundoCaixa& m, const Venda& v) {
    // The expectations here and in the other checks are not fatal, so one run lists everything
    // wrong with a sale instead of stopping at the first mismatch.
    EXPECT_NE(v.estado, Estado::Desconhecido)
        << "CANCELADA_VEN " << v.canceladaVen << ", NFCE_CANCELADA " << s(v.nfceCancelada)
        << ", OFFLINE " << v.offline << ", NFCE_STATUS " << s(v.status) << ", protocolo "
        << s(v.protocolo);
    // The start asked the authority about every cancellation request.
    EXPECT_EQ(s(v.pedidoCancelamento), "") << "pedido de cancelamento ainda pendente";
    switch (v.estado) {
    // All three marks must agree: a sale with a protocol may not keep the offline flag or a
    // cancellation mark.
    case Estado::Autorizada:
        EXPECT_EQ(s(v.status), "Autorizada");
        EXPECT_EQ(v.offline, 0);
        EXPECT_NE(s(v.nfceCancelada), "S");
        break;
    case Estado::Cancelada:
        EXPECT_EQ(v.canceladaVen, 1);
        EXPECT_EQ(s(v.status), "Cancelada");
        // Only an authorised note can be cancelled, so the protocol of the authorisation must
        // still be there.
        EXPECT_FALSE(v.protocolo.isEmpty());
        break;
    case Estado::Inutilizada:
        EXPECT_EQ(v.canceladaVen, 1);
        break;
    // The count can find something only for a sale that was abandoned without number or key and
    // still reads as not cancelled; with CANCELADA_VEN 1 the join returns nothing.
    case Estado::NuncaEmitida:
        // No money counted for it: payments kept by a sale given up do not
        // count while it reads cancelled.
        EXPECT_EQ(s(m.terminal(QStringLiteral("SELECT COUNT(*) FROM VENDAS_FORMAS_PAGAMENTO P "
                                              "JOIN VENDAS V ON V.COD_VEN = P.COD_VENDA WHERE "
                                              "P.COD_VENDA = %1 AND V.CANCELADA_VEN = 0")
                                   .arg(v.cod))),
                  "0");
        break;
    default:
        break;
    }
}

// Payments and the counting cash movement (CANCELADO 0).
void ConfereDinheiro(MundoCaixa& m, const Venda& v) {
    // A null CANCELADO is taken as 0, so a movement never marked counts as live.
    const int movimentos =
        m.terminal(QStringLiteral("SELECT COUNT(*) FROM NEWCAIXA_MOVIMENTOS WHERE COD_VEN = %1 "
                                  "AND COALESCE(CANCELADO, 0) = 0")
                       .arg(v.cod))
            .toInt();
    // For a sale that does not stand, the cash movement alone decides; its payment rows may remain
    // and are not added up.
    if (!Permanece(v.estado)) {
        EXPECT_EQ(movimentos, 0) << "movimento de caixa contado de uma venda " << Nome(v.estado);
        return;
    }
    EXPECT_EQ(movimentos, 1) << "movimentos de caixa contados de uma venda que permanece";
    const QStringList pagamentos = velk::teste::LinhasDaConsulta(
        DM->IBDatabase.Banco(), QStringLiteral("SELECT COD_FORMA, VALOR FROM "
                                               "VENDAS_FORMAS_PAGAMENTO WHERE COD_VENDA = %1")
                                    .arg(v.cod));
    // Adds the payments and takes off the change: 50.00 in cash with 2.00 recorded under form 2
    // gives 48.00, which must equal the total of the sale.
    Currency pago;
    for (const QString& p : pagamentos) {
        const QStringList c = p.split(u'|');
        // Form 2 is the change given back.
        if (c.value(0).toInt() == 2)
            pago -= Numero(c.value(1));
        else
            pago += Numero(c.value(1));
    }
    EXPECT_FALSE(pagamentos.isEmpty()) << "venda que permanece sem pagamentos";
    EXPECT_EQ(s(pago.ParaTextoXml(2)), s(v.total.ParaTextoXml(2)))
        << "pagamentos menos o troco: " << s(pagamentos.join(u' '));
}

// The key kept is the key the authority holds, in its stored document too.
void ConfereChave(MundoCaixa& m, const Venda& v, const std::set<NumeroChave>& autorizadosNumero,
                  const std::map<NumeroChave, QStringList>& chavesPorNumero) {
    velk::teste::SefazFalsa& sefaz = m.sefaz();
    // Series and number together identify a note; this pair links the sale to the authority's keys
    // even when the key stored on the terminal is wrong or missing.
    const NumeroChave numero{v.serie, v.numero};
    const QByteArray xml =
        m.terminal(QStringLiteral("SELECT ARQ_XML FROM VENDAS WHERE COD_VEN = %1").arg(v.cod))
            .toUtf8();
    // A real key must carry the sale's own series and number. Provisional keys are left out
    // because DaChave cannot find the number in them.
    if (!v.chave.isEmpty() && !ChaveProvisoria(v)) {
        EXPECT_TRUE(DaChave(v.chave) == numero) << "chave de outro número: " << s(v.chave);
    }
    // Keys the authority holds authorised and not cancelled for this number.
    QStringList vigentes;
    if (const auto it = chavesPorNumero.find(numero); it != chavesPorNumero.end())
        for (const QString& c : it->second)
            if (!sefaz.cancelada(c))
                vigentes << c;
    switch (v.estado) {
    // The protocol number has to agree in three places: the authority, the sale's row and the
    // stored XML. That XML must be the complete nfeProc envelope, which holds the note together
    // with its protocol, and the sale's key must be the only live one for the number.
    case Estado::Autorizada: {
        const QByteArray prot = sefaz.protocolo(v.chave);
        EXPECT_FALSE(prot.isEmpty()) << "a SEFAZ não autorizou " << s(v.chave);
        EXPECT_FALSE(sefaz.cancelada(v.chave)) << "cancelada na SEFAZ: " << s(v.chave);
        EXPECT_EQ(s(Elemento(prot, "nProt")), s(v.protocolo));
        EXPECT_EQ(s(ChaveDoDocumento(xml)), s(v.chave)) << "ARQ_XML: " << xml.left(200).data();
        EXPECT_TRUE(xml.contains("<nfeProc") && xml.contains("</nfeProc>"))
            << "ARQ_XML: " << xml.left(200).data();
        EXPECT_EQ(s(Elemento(xml, "nProt")), s(v.protocolo));
        EXPECT_EQ(vigentes, QStringList{v.chave});
        break;
    }
    // ARQ_XML is used when it is filled, otherwise the file kept for the resend. No live key at
    // the authority is acceptable here, since the resend may still be to come.
    case Estado::Contingencia: {
        // The printed document is kept, whole and signed, with the key it shows.
        const QByteArray guardado = xml.isEmpty() ? ArquivoGuardado(v.chave) : xml;
        EXPECT_EQ(s(ChaveDoDocumento(guardado)), s(v.chave))
            << "documento de contingência guardado: " << guardado.left(200).data();
        EXPECT_TRUE(guardado.contains("SignatureValue")) << "documento sem assinatura";
        EXPECT_FALSE(sefaz.cancelada(v.chave));
        // Its resend may have reached the authority: then with this key only.
        for (const QString& c : vigentes)
            EXPECT_EQ(s(c), s(v.chave)) << "outra chave autorizada para o número";
        break;
    }
    // The authority must know both the authorisation and the cancellation. ARQ_XML may be empty,
    // but if there is a document it must bear this key.
    case Estado::Cancelada:
        EXPECT_FALSE(sefaz.protocolo(v.chave).isEmpty()) << "a SEFAZ não autorizou " << s(v.chave);
        EXPECT_TRUE(sefaz.cancelada(v.chave)) << "não cancelada na SEFAZ: " << s(v.chave);
        if (!xml.isEmpty()) {
            EXPECT_EQ(s(ChaveDoDocumento(xml)), s(v.chave)) << "ARQ_XML: " << xml.left(200).data();
        }
        EXPECT_TRUE(vigentes.isEmpty()) << s(vigentes.join(u' '));
        break;
    case Estado::Inutilizada:
        // A voided number has no document, so it is looked up by issuer, model 65, series and
        // number instead of by key.
        EXPECT_TRUE(sefaz.inutilizada(CNPJEmitente, QStringLiteral("65"), v.serie, v.numero))
            << "número não inutilizado na SEFAZ";
        // This set is not filtered for cancellations, so an authorised key listed for the number
        // fails the check even if the note was cancelled later.
        EXPECT_EQ(autorizadosNumero.count(numero), 0u) << "número inutilizado com nota autorizada";
        break;
    case Estado::NuncaEmitida:
        EXPECT_TRUE(vigentes.isEmpty())
            << "nota nunca emitida autorizada na SEFAZ: " << s(vigentes.join(u' '));
        break;
    case Estado::Desconhecido:
        break;
    }
}

// Kit -> its components and their quantity per kit.
using Kits = std::map<int, std::vector<std::pair<int, Currency>>>;

// The terminal's own proof of the posting and of the return, and the back
// office's movement rows of the number: out once (one row per stock column
// moved), and back once when the sale does not stand.
void ConfereProvaEstoque(MundoCaixa& m, const Venda& v, const Kits& kits, bool est1) {
    // Items cancelled within the sale are left out: they are expected neither in the stock marks
    // nor among the movement rows.
    const QStringList itens = velk::teste::LinhasDaConsulta(
        DM->IBDatabase.Banco(),
        QStringLiteral("SELECT COD_PRO, COALESCE(STATUS_EXPORTA, 0), COALESCE(VENDA_CANCELADA, 0) "
                       "FROM ITENS_VENDA WHERE COD_VEN = %1 AND COALESCE(CANCELADO, 0) <> 1 "
                       "ORDER BY ORDEM")
            .arg(v.cod));
    bool postada = false;
    int linhasES = 0;
    for (const QString& linha : itens) {
        const QStringList c = linha.split(u'|');
        const int produto = c.value(0).toInt();
        const int marca = c.value(1).toInt();
        const auto kit = kits.find(produto);
        // A negative mark means the posting of this item was begun but not finished, which no
        // state of the sale may leave behind.
        EXPECT_GE(marca, 0) << "baixa do produto " << produto << " pela metade";
        // True as soon as one item was posted; a sale that does not stand then owes a return.
        postada = postada || marca == 1 || marca == MarcaKitPostado;
        // Expected rows in ES: one per component for a kit, otherwise two when EST1 is moved along
        // with the average stock, or one when it is not. With EST1 in use, a plain product and a
        // kit of three components make 2 + 3 = 5.
        linhasES += kit != kits.end() ? int(kit->second.size()) : (est1 ? 2 : 1);
        if (Permanece(v.estado)) {
            EXPECT_EQ(marca, kit != kits.end() ? MarcaKitPostado : 1)
                << "marca de baixa do produto " << produto;
        } else if (marca == 1 || marca == MarcaKitPostado) {
            EXPECT_EQ(c.value(2).toInt(), 1) << "item " << produto << " sem a devolução";
        }
    }
    if (Permanece(v.estado)) {
        EXPECT_EQ(v.statusExporta, 1) << "venda não baixada no VELK";
    } else if (postada) {
        EXPECT_EQ(v.exportaCancelada, 1) << "devolução do estoque não concluída";
    }
    // The movement rows are found by note number, so a sale that never drew one cannot be looked
    // up and the check ends here.
    if (v.numero <= 0)
        return;
    const auto conta = [&](const char* tipo) {
        return m.fechamento()
            .retaguarda(QStringLiteral("SELECT COUNT(*) FROM ES WHERE NNOTA = %1 AND TIPO = '%2' "
                                       "AND HISTORICO CONTAINING 'NFC-e:'")
                            .arg(v.numero)
                            .arg(QLatin1String(tipo)))
            .toInt();
    };
    const int saidas = conta("S");
    const int entradas = conta("E");
    if (Permanece(v.estado)) {
        EXPECT_EQ(saidas, linhasES) << "saídas no VELK";
        EXPECT_EQ(entradas, 0) << "devolução no VELK de uma venda que permanece";
    } else {
        // The posting must be all or nothing, and a return must match it in full. With 5 expected
        // rows, 0 out and 0 back or 5 out and 5 back will do, while 3 out and 3 back fails.
        EXPECT_TRUE(saidas == 0 || saidas == linhasES) << "saídas no VELK: " << saidas;
        EXPECT_EQ(entradas, saidas) << "devoluções no VELK";
    }
}

} // namespace

void FechaConexoes() {
    for (TConexaoFirebird* c : Conexoes())
        c->Disconnect();
}

// Only the main connection of each data module is reopened; the others closed by FechaConexoes are
// not touched here.
void AbreConexoes() {
    DM->IBDatabase.Connect();
    DMVELK->IBDataVELK.Connect();
}

// Runs the child while this process holds none of the listed connections, and reconnects before
// returning, so the caller can query the databases straight away. Queries through those
// connections must not be left in use across this call.
velk::teste::FilhoQueda RodaFilhoSemConexoes(const QString& caso, std::int64_t n, int limiteMs) {
    FechaConexoes();
    velk::teste::FilhoQueda f = velk::teste::RodaFilhoQueda(caso, n, limiteMs);
    AbreConexoes();
    return f;
}

// Reads EST1 and ESTMEDIO of each back office product by code, with nulls as 0. The same function
// supplies the balances before and after, so both sides are read alike.
SaldosRetaguarda LeSaldosRetaguarda(MundoCaixa& m) {
    SaldosRetaguarda saldos;
    for (const QString& linha : m.fechamento().linhasRetaguarda(
             QStringLiteral("SELECT CODIGO, COALESCE(EST1, 0), COALESCE(ESTMEDIO, 0) FROM PRODUTO "
                            "ORDER BY CODIGO"))) {
        const QStringList c = linha.split(u'|');
        saldos[c.value(0).toInt()] = {Numero(c.value(1)), Numero(c.value(2))};
    }
    return saldos;
}

// The caller passes balances taken earlier by LeSaldosRetaguarda and calls this once the terminal
// has been restarted, as the checks expect cancellations and returns to be settled. n only labels
// the failure messages.
void ConfereVendasQueda(MundoCaixa& m, const SaldosRetaguarda& antes, std::int64_t n) {
    SCOPED_TRACE(QStringLiteral("ponto %1").arg(n).toStdString());
    // When the setting is missing the result is false, and then only the average stock is expected
    // to move.
    const bool est1 =
        m.fechamento().retaguarda(QStringLiteral("SELECT STATUS FROM CONFTELA WHERE SIGLA = "
                                                 "'NFCE_BAIXAREST_MEDIO'")) == u"SIM";
    const bool comKit =
        m.terminal(QStringLiteral("SELECT FIRST 1 BAIXA_PRODUTO_COMPOSTO_KIT FROM PARAMETROS")) ==
        u"S";
    Kits kits;
    // With the parameter off the map stays empty, so a kit is expected to be posted like any plain
    // product.
    if (comKit)
        for (const QString& linha : m.fechamento().linhasRetaguarda(
                 QStringLiteral("SELECT CODIGO_VINCULO, CODIGO, QTDE FROM PRODUTO_KIT"))) {
            const QStringList c = linha.split(u'|');
            // Each component has its own row in PRODUTO_KIT, so the rows of one kit gather under
            // its code.
            kits[c.value(0).toInt()].push_back({c.value(1).toInt(), Numero(c.value(2))});
        }
    // What the authority authorised, by number.
    velk::teste::SefazFalsa& sefaz = m.sefaz();
    std::map<NumeroChave, QStringList> chavesPorNumero;
    std::set<NumeroChave> autorizadosNumero;
    for (const QString& chave : sefaz.chavesAutorizadas()) {
        chavesPorNumero[DaChave(chave)] << chave;
        autorizadosNumero.insert(DaChave(chave));
    }

    // porChave keeps pointers into this vector, so it must not grow or be reordered after this
    // point.
    const std::vector<Venda> vendas = LeVendas();
    std::map<QString, const Venda*> porChave;
    std::map<int, Currency> est1Esperado, medioEsperado;
    // The expectation starts from the balances before the run, and the standing sales are
    // subtracted from it below.
    for (const auto& [codigo, saldo] : antes) {
        est1Esperado[codigo] = saldo.est1;
        medioEsperado[codigo] = saldo.estMedio;
    }
    for (const Venda& v : vendas) {
        SCOPED_TRACE(QStringLiteral("venda %1 (NFC-e %2, %3)")
                         .arg(v.cod)
                         .arg(v.numero)
                         .arg(QString::fromUtf8(Nome(v.estado)))
                         .toStdString());
        if (!v.chave.isEmpty()) {
            // Tested before the insertion, so the second sale with the same key is the one
            // reported. The finished map is used again for the authority's keys further down.
            EXPECT_EQ(porChave.count(v.chave), 0u) << "chave em duas vendas: " << s(v.chave);
            porChave[v.chave] = &v;
        }
        ConfereEstadoLocal(m, v);
        ConfereDinheiro(m, v);
        ConfereChave(m, v, autorizadosNumero, chavesPorNumero);
        ConfereProvaEstoque(m, v, kits, est1);
        // Sales that do not stand lower nothing: either they were never posted or their return has
        // put the stock back.
        if (!Permanece(v.estado))
            continue;
        for (const QString& linha : velk::teste::LinhasDaConsulta(
                 DM->IBDatabase.Banco(),
                 QStringLiteral("SELECT COD_PRO, QUANT FROM ITENS_VENDA WHERE COD_VEN = %1 AND "
                                "COALESCE(CANCELADO, 0) <> 1")
                     .arg(v.cod))) {
            const QStringList c = linha.split(u'|');
            const int produto = c.value(0).toInt();
            const Currency quant = Numero(c.value(1));
            // A kit lowers its components, not its own balance. At 0.5 of a component per kit, 3
            // kits sold take 1.5 from that component's average stock.
            if (const auto kit = kits.find(produto); kit != kits.end()) {
                // Kit components move their average stock only.
                for (const auto& [componente, porKit] : kit->second)
                    medioEsperado[componente] -=
                        porKit.Multiplica(quant, velk::Arredondamento::MeioAcima);
                continue;
            }
            // A plain product goes down by the quantity sold: 100 less 2 gives an expected 98, in
            // ESTMEDIO and, where that setting is on, in EST1 as well.
            medioEsperado[produto] -= quant;
            if (est1)
                est1Esperado[produto] -= quant;
        }
    }

    // Every key the authority authorised belongs to a sale, and one per number.
    for (const auto& [numero, chaves] : chavesPorNumero) {
        EXPECT_EQ(chaves.size(), 1)
            << "número " << numero.numero << " (série " << numero.serie
            << ") com mais de uma chave autorizada: " << s(chaves.join(u' '));
        // Catches the opposite loss: a note the authority accepted while the terminal kept no sale
        // with that key.
        for (const QString& chave : chaves)
            EXPECT_EQ(porChave.count(chave), 1u)
                << "chave autorizada na SEFAZ sem venda no terminal: " << s(chave);
    }

    // The back office's balances: moved once for each sale that stands.
    const SaldosRetaguarda agora = LeSaldosRetaguarda(m);
    for (const auto& [codigo, saldo] : agora) {
        // A product missing from the earlier reading has no starting balance to compare with.
        if (!antes.count(codigo))
            continue;
        // Compared as text with four decimals, so a failure shows both balances as amounts.
        EXPECT_EQ(s(saldo.estMedio.ParaTextoXml(4)), s(medioEsperado[codigo].ParaTextoXml(4)))
            << "ESTMEDIO do produto " << codigo << " (antes "
            << s(antes.at(codigo).estMedio.ParaTextoXml(4)) << ")";
        EXPECT_EQ(s(saldo.est1.ParaTextoXml(4)), s(est1Esperado[codigo].ParaTextoXml(4)))
            << "EST1 do produto " << codigo << " (antes "
            << s(antes.at(codigo).est1.ParaTextoXml(4)) << ")";
    }
}

} // namespace teste
