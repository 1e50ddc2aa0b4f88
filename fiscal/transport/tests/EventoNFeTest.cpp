// Events in memory (identification, detail, result, description texts) and
// the reader of the authority's event answers and processed events.
#include "SSLTeste.h"
#include "UFisCampo.h"
#include "UFisInfEvento.h"
#include "UFisRetEnvEvento.h"
#include "VelkTeste.h"

#include <gtest/gtest.h>

using namespace velk;
using namespace velk::teste;

namespace {

// Checks the event model and the answer reader against data built in memory, plus one stored
// sample document. The model tests set fields directly and compare codes, texts and list contents.
// The reader tests share one path: bytes go into XmlRetorno, LerXml fills the object, and only
// then are the batch fields, InfEvento, retEvento and signature compared. Each document gets a new
// TRetEventoNFe, so no result depends on an earlier read. The key below is the common thread: it
// goes into the texts and is expected back from the fields.
const QString kChave = QStringLiteral("35240511222333000181650010000010011123456780");

// Gives the reader UTF-8 bytes, the form XmlRetorno is filled with, so accented characters in a
// composed QString survive the trip.
QByteArray Texto(const QString& s) {
    return s.toUtf8();
}

// A processed cancellation of the key above.
QString ProcCancelamento() {
    // The two-argument arg replaces both markers in one pass: %1 becomes the key in the request
    // and in the result, and %2 the key followed by 01. The request Id is thus ID110111, the key
    // and 01, that is event type, key and two-digit sequence, matching tpEvento and nSeqEvento in
    // the same text.
    return QStringLiteral(
               "<procEventoNFe xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\">"
               "<evento versao=\"1.00\"><infEvento Id=\"ID110111%2\"><cOrgao>35</cOrgao>"
               "<tpAmb>2</tpAmb><CNPJ>11222333000181</CNPJ><chNFe>%1</chNFe>"
               "<dhEvento>2024-05-01T11:00:00-03:00</dhEvento><tpEvento>110111</tpEvento>"
               "<nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">"
               "<descEvento>Cancelamento</descEvento><nProt>135240000000001</nProt>"
               "<xJust>Cliente desistiu da compra</xJust></detEvento></infEvento></evento>"
               "<retEvento versao=\"1.00\"><infEvento Id=\"ID135240000000002\"><tpAmb>2</tpAmb>"
               "<verAplic>SP_EVENTOS</verAplic><cOrgao>35</cOrgao><cStat>135</cStat>"
               "<xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>%1</chNFe>"
               "<tpEvento>110111</tpEvento><xEvento>Cancelamento registrado</xEvento>"
               "<nSeqEvento>1</nSeqEvento><dhRegEvento>2024-05-01T11:00:05-03:00</dhRegEvento>"
               "<nProt>135240000000002</nProt></infEvento></retEvento></procEventoNFe>")
        .arg(kChave, kChave + QStringLiteral("01"));
}

} // namespace

// ---------------------------------------------------------------- the model

// The authority code comes from the key when none is stored.
TEST(EventoModelo, CodigoDoOrgao) {
    // A stored code of 0 counts as none. The rows cover the fallback to the first two digits of
    // the key (35), an empty key (0), a stored 43 that wins over the key's 35, and a key starting
    // with letters, which gives 0 instead of an error.
    const struct {
        int guardado;
        QString chave;
        int esperado;
    } casos[] = {
        {0, kChave, 35},
        {0, QString(), 0},
        {43, kChave, 43},
        {0, QStringLiteral("XY240511222333000181650010000010011123456780"), 0},
    };
    for (const auto& caso : casos) {
        TInfEvento evento;
        evento.SetcOrgao(caso.guardado);
        evento.chNFe = caso.chave;
        EXPECT_EQ(evento.cOrgao(), caso.esperado)
            << caso.guardado << " " << caso.chave.toStdString();
    }
}

// An empty text stores the correction letter's standard conditions of use;
// any other text is kept; a new detail has none.
TEST(EventoModelo, CondicaoDeUso) {
    TDetEvento detalhe;
    EXPECT_TRUE(detalhe.xCondUso().isEmpty());
    // A null QString counts as empty here, so this call fills in the standard text. The getter
    // alone does not: before the call the detail reads as empty.
    detalhe.SetxCondUso(QString());
    // The length together with the beginning and the end pins the standard text without repeating
    // it here. Any edit that changes its size must change this number too.
    EXPECT_EQ(detalhe.xCondUso().size(), 525);
    EXPECT_TRUE(detalhe.xCondUso().startsWith(
        QStringLiteral("A Carta de Correcao e disciplinada pelo paragrafo 1o-A do art. 7o")));
    EXPECT_TRUE(
        detalhe.xCondUso().endsWith(QStringLiteral("III - a data de emissao ou de saida.")));
    detalhe.SetxCondUso(QStringLiteral("outra condição"));
    EXPECT_EQ(detalhe.xCondUso(), QStringLiteral("outra condição"));
}

// Description, printed description and code of the event types.
TEST(EventoModelo, TextosDosTipos) {
    // One row ties a type to three independent texts, which may differ or be absent: the delivery
    // date update has a description but prints as Não Definido. A null codigo means the row makes
    // no claim about the code, not that the code is empty.
    const struct {
        TFisTipoEvento tipo;
        const char* descricao;
        const char* impressao;
        const char* codigo;
    } casos[] = {
        {teCancelamento, "Cancelamento", "CANCELAMENTO DE NF-e", "110111"},
        {teCCe, "Carta de Correcao", "CARTA DE CORREÇÃO ELETRÔNICA", "110110"},
        {teAtualizacaoDataPrevisaoEntrega, "Atualização da Data de Previsão de Entrega",
         "Não Definido", "112150"},
        {teCancGenerico, "Cancelamento de Evento", "Evento de Cancelamento", "110001"},
        {teManifDestOperNaoRealizada, "Operacao nao Realizada", "OPERAÇÃO NÃO REALIZADA", "210240"},
        {teCancConcFinanceira, "Cancelamento Conciliação Financeira",
         "Cancelamento Conciliação Financeira", "110751"},
        {teEPECNFe, "EPEC", "EPEC", "110140"},
        {teRegistroPassagemBRId, "Registro de Passagem BRId", "REGISTRO DE PASSAGEM BRId", nullptr},
        {teMDFeCancelado2, "MDF-e Cancelado", "MDF-e Cancelado", nullptr},
        {teGTV, "", "Não Definido", nullptr},
        {teCancVinculoPgto, "", "Não Definido", nullptr},
        {teNaoMapeado, "", "Não Definido", "-99999"},
    };
    for (const auto& caso : casos) {
        TInfEvento evento;
        evento.tpEvento = caso.tipo;
        // The description depends on the object's tpEvento, while the printed text is asked of the
        // class with the type as argument. The number streamed after a failed check is the enum
        // value, which identifies the row.
        EXPECT_EQ(evento.DescEvento(), QString::fromUtf8(caso.descricao)) << caso.tipo;
        EXPECT_EQ(TInfEvento::DescricaoTipoEvento(caso.tipo), QString::fromUtf8(caso.impressao))
            << caso.tipo;
        // The guard is needed because a null codigo would turn into an empty QString and be
        // compared as if an empty code were expected.
        if (caso.codigo) {
            EXPECT_EQ(evento.TipoEvento(), QString::fromUtf8(caso.codigo)) << caso.tipo;
        }
    }
    // The printed text looks at the type asked for, not at the object's own.
    TInfEvento cancelamento;
    cancelamento.tpEvento = teCancelamento;
    EXPECT_EQ(cancelamento.DescricaoTipoEvento(teCCe),
              QStringLiteral("CARTA DE CORREÇÃO ELETRÔNICA"));
    // 200 plays a type unknown to the tables. The printed text falls back to Não Definido and the
    // code to an empty string, unlike teNaoMapeado, which has the code -99999.
    EXPECT_EQ(TInfEvento::DescricaoTipoEvento(static_cast<TFisTipoEvento>(200)),
              QStringLiteral("Não Definido"));
    cancelamento.tpEvento = static_cast<TFisTipoEvento>(200);
    EXPECT_EQ(cancelamento.TipoEvento(), QString());
}

// A new detail has its twelve lists empty and an empty recipient; the lists
// of events and results make their items with everything they own.
TEST(EventoModelo, ListasNovas) {
    TDetEvento d;
    // One sum covers the twelve lists: counts are not negative, so a total of 0 means each list is
    // empty. A failure does not tell which list had items.
    EXPECT_EQ(d.itemPedido.Count() + d.autXML.Count() + d.detPag.Count() + d.gCredPres.Count() +
                  d.gConsumo.Count() + d.gPerecimento.Count() + d.gImobilizacao.Count() +
                  d.gConsumoComb.Count() + d.gCredito.Count() + d.gConsumoZFM.Count() +
                  d.gPerecimentoForn.Count() + d.gItemNaoFornecido.Count(),
              0);
    EXPECT_EQ(d.dest, TDestinatario());

    TInfEventoCollection eventos;
    // New and Add both append an item and return a reference to it. This reference is last used
    // before the next Add, so the test does not rely on references surviving the growth of the
    // list; later checks go through the index.
    TInfEventoCollectionItem& item = eventos.New();
    item.InfEvento.detEvento.xJust = QStringLiteral("justificativa");
    item.RetInfEvento.chNFePend.New().ChavePend = kChave;
    eventos.Add().InfEvento.tpEvento = teCCe;
    ASSERT_EQ(eventos.Count(), 2);
    EXPECT_EQ(eventos[0].InfEvento.detEvento.xJust, QStringLiteral("justificativa"));
    EXPECT_EQ(eventos[0].RetInfEvento.chNFePend[0].ChavePend, kChave);
    EXPECT_EQ(eventos[1].InfEvento.tpEvento, teCCe);
    // Indexes start at 0, so with two items 2 is the first invalid one, and Items must throw
    // rather than create an item or return a default.
    EXPECT_THROW(eventos.Items(2), EFisException);
    eventos.Clear();
    EXPECT_EQ(eventos.Count(), 0);

    evento::TautXMLCollectionItem autorizado;
    // The source is a temporary that is gone after this statement, so the check that follows also
    // shows that the target holds the value on its own.
    autorizado.Assign(evento::TautXMLCollectionItem{QStringLiteral("11222333000181")});
    EXPECT_EQ(autorizado.CNPJCPF, QStringLiteral("11222333000181"));
}

// ---------------------------------------------------------------- the reader

// A batch processed with one registered event: the batch fields, and the one
// result with its protocol, time and its own infEvento text.
TEST(RetEventoNFe, LoteProcessadoComUmEvento) {
    TRetEventoNFe r;
    // The single arg call fills both %1 markers, so the key is chNFe and also the first pending
    // key. The second pending key is written out and differs, which lets the test check the order
    // of the list.
    r.XmlRetorno = Texto(
        QStringLiteral(
            "<retEnvEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\">"
            "<idLote>20240501112233</idLote><tpAmb>2</tpAmb><verAplic>SP_EVENTOS</verAplic>"
            "<cOrgao>35</cOrgao><cStat>128</cStat><xMotivo>Lote de Evento Processado</xMotivo>"
            "<retEvento versao=\"1.00\"><infEvento Id=\"ID135240000000002\"><tpAmb>2</tpAmb>"
            "<verAplic>SP_EVENTOS</verAplic><cOrgao>35</cOrgao><cStat>135</cStat>"
            "<xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>%1</chNFe>"
            "<tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><CPFDest>12345678909</CPFDest>"
            "<emailDest>cliente@exemplo.com.br</emailDest>"
            "<dhRegEvento>2024-05-01T11:00:05-03:00</dhRegEvento><nProt>135240000000002</nProt>"
            "<chNFePend>%1</chNFePend><chNFePend>35240511222333000181650010000010021123456781"
            "</chNFePend></infEvento></retEvento></retEnvEvento>")
            .arg(kChave));
    ASSERT_TRUE(r.LerXml());
    // This batch number does not fit in 32 bits, so idLote must stay a 64-bit integer.
    EXPECT_EQ(r.idLote, 20240501112233);
    EXPECT_EQ(r.versao, QStringLiteral("1.00"));
    EXPECT_EQ(r.tpAmb, taHomologacao);
    EXPECT_EQ(r.verAplic, QStringLiteral("SP_EVENTOS"));
    EXPECT_EQ(r.cOrgao, 35);
    // Two levels of status must not be mixed: 128 belongs to the batch and 135 to the event result
    // inside it.
    EXPECT_EQ(r.cStat, 128);
    EXPECT_EQ(r.xMotivo, QStringLiteral("Lote de Evento Processado"));
    ASSERT_EQ(r.retEvento.Count(), 1);
    // The reference points into r, so it is valid only while r lives and its result list is left
    // alone.
    const TRetInfEvento& e = r.retEvento[0].RetInfEvento;
    EXPECT_EQ(e.Id, QStringLiteral("ID135240000000002"));
    EXPECT_EQ(e.cStat, 135);
    EXPECT_EQ(e.tpEvento, teCancelamento);
    EXPECT_EQ(e.chNFe, kChave);
    EXPECT_EQ(e.nProt, QStringLiteral("135240000000002"));
    // The stored time is converted to a QDateTime for the comparison. The expected value is the
    // clock time as written in the element, 11:00:05, with no shift for the -03:00 offset.
    EXPECT_EQ(DiasParaDataHora(e.dhRegEvento), QDateTime(QDate(2024, 5, 1), QTime(11, 0, 5)));
    // The document carries CPFDest, not a CNPJ; the one field CNPJDest receives either kind of
    // number.
    EXPECT_EQ(e.CNPJDest, QStringLiteral("12345678909"));
    EXPECT_EQ(e.emailDest, QStringLiteral("cliente@exemplo.com.br"));
    ASSERT_EQ(e.chNFePend.Count(), 2);
    EXPECT_EQ(e.chNFePend[0].ChavePend, kChave);
    EXPECT_EQ(e.chNFePend[1].ChavePend,
              QStringLiteral("35240511222333000181650010000010021123456781"));
    // The kept XML is the element as received, from its opening tag to its closing tag, without
    // the retEvento around it and without a namespace declaration added.
    EXPECT_TRUE(e.XML.startsWith("<infEvento Id=\"ID135240000000002\"><tpAmb>2</tpAmb>"));
    EXPECT_TRUE(e.XML.endsWith("</infEvento>"));
}

// A batch refused as a whole: its code and text, no results.
TEST(RetEventoNFe, LoteRejeitado) {
    TRetEventoNFe r;
    r.XmlRetorno = QByteArrayLiteral(
        "<retEnvEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\">"
        "<idLote>1</idLote><tpAmb>2</tpAmb><verAplic>SP</verAplic><cOrgao>35</cOrgao>"
        "<cStat>491</cStat><xMotivo>Rejeição: O tpEvento informado inválido</xMotivo>"
        "</retEnvEvento>");
    // True means that the document could be read, not that the authority accepted the batch.
    // Callers must look at cStat for that, here 491.
    ASSERT_TRUE(r.LerXml());
    EXPECT_EQ(r.cStat, 491);
    EXPECT_EQ(r.xMotivo, QStringLiteral("Rejeição: O tpEvento informado inválido"));
    EXPECT_EQ(r.retEvento.Count(), 0);
}

// A processed cancellation: the request event with its detail, and one
// result; the batch fields stay empty. Wrapped in NFeDFe it reads the same.
TEST(RetEventoNFe, ProcEventoDeCancelamentoEEnvoltorio) {
    const QString proc = ProcCancelamento();
    // The envelope repeats the procEventoNFe tag, so the complete document sits inside another
    // element of the same name. The reader has to reach the inner one to find evento and
    // retEvento.
    const QString envolto = QStringLiteral("<NFeDFe><procEventoNFe versao=\"1.00\">") + proc +
                            QStringLiteral("</procEventoNFe></NFeDFe>");
    for (const QString& texto : {proc, envolto}) {
        TRetEventoNFe r;
        r.XmlRetorno = Texto(texto);
        ASSERT_TRUE(r.LerXml()) << texto.toStdString();
        EXPECT_EQ(r.versao, QStringLiteral("1.00"));
        EXPECT_EQ(r.idLote, 0);
        // The result's 135 must not leak into the batch status: a processed event has no batch, so
        // idLote and cStat keep 0.
        EXPECT_EQ(r.cStat, 0);
        const TInfEvento& e = r.InfEvento;
        EXPECT_EQ(e.id, QStringLiteral("ID110111") + kChave + QStringLiteral("01"));
        EXPECT_EQ(e.cOrgao(), 35);
        EXPECT_EQ(e.tpAmb, taHomologacao);
        EXPECT_EQ(e.CNPJ, QStringLiteral("11222333000181"));
        EXPECT_EQ(e.chNFe, kChave);
        EXPECT_EQ(DiasParaDataHora(e.dhEvento), QDateTime(QDate(2024, 5, 1), QTime(11, 0)));
        EXPECT_EQ(e.tpEvento, teCancelamento);
        EXPECT_EQ(e.nSeqEvento, 1);
        EXPECT_EQ(e.versaoEvento, QStringLiteral("1.00"));
        EXPECT_EQ(e.detEvento.descEvento, QStringLiteral("Cancelamento"));
        EXPECT_EQ(e.detEvento.nProt, QStringLiteral("135240000000001"));
        EXPECT_EQ(e.detEvento.xJust, QStringLiteral("Cliente desistiu da compra"));
        // The text has no xCondUso element, yet the standard conditions are expected after
        // reading, even for a cancellation. A detail that was never read stays empty instead.
        EXPECT_EQ(e.detEvento.xCondUso(), TDetEvento::CondicaoDeUsoPadrao());
        ASSERT_EQ(r.retEvento.Count(), 1);
        EXPECT_EQ(r.retEvento[0].RetInfEvento.cStat, 135);
        EXPECT_EQ(r.retEvento[0].RetInfEvento.xEvento, QStringLiteral("Cancelamento registrado"));
        EXPECT_EQ(r.retEvento[0].RetInfEvento.nProt, QStringLiteral("135240000000002"));
    }
}

// A real processed correction letter, with its signature and its result.
TEST(RetEventoNFe, CartaDeCorrecaoReal) {
    TRetEventoNFe r;
    r.XmlRetorno = LeArquivo(PastaDados() + QStringLiteral("/evento-cce-assinado.xml"));
    // An empty XmlRetorno reads as false, so if the sample yields no bytes the test stops here
    // instead of comparing empty fields.
    ASSERT_TRUE(r.LerXml());
    EXPECT_EQ(r.InfEvento.tpEvento, teCCe);
    EXPECT_EQ(r.InfEvento.chNFe, QStringLiteral("53181011028793000173550010000066701204276800"));
    EXPECT_TRUE(r.InfEvento.detEvento.xCorrecao.startsWith(
        QStringLiteral("Nota 6670 referente a serviços de transportes")));
    EXPECT_EQ(r.InfEvento.detEvento.xCondUso(), TDetEvento::CondicaoDeUsoPadrao());
    ASSERT_EQ(r.retEvento.Count(), 1);
    EXPECT_EQ(r.retEvento[0].RetInfEvento.cStat, 135);
    EXPECT_EQ(r.retEvento[0].RetInfEvento.CNPJDest, QStringLiteral("45453214002448"));
    EXPECT_EQ(r.retEvento[0].RetInfEvento.nProt, QStringLiteral("353180043800804"));
    // The signature sits inside evento, not under the root.
    EXPECT_TRUE(r.signature.DigestValue().isEmpty());
}

// The detail groups: a signature under the root, an item of a request with
// its number, repeated groups numbered by position, recipient values.
TEST(RetEventoNFe, GruposDoDetalhe) {
    // Builds a bare evento with a given type and detail. The Signature is a direct child of the
    // root, which is what lets the reader fill r.signature. The markers are replaced in one pass,
    // so a %1 inside the detail would stay as it is; callers must fill their own markers first.
    const auto evento = [](const char* tipo, const QString& detalhe) {
        return Texto(QStringLiteral("<evento xmlns=\"http://www.portalfiscal.inf.br/nfe\" "
                                    "versao=\"1.00\"><infEvento Id=\"ID1\"><chNFe>%1</chNFe>"
                                    "<tpEvento>%2</tpEvento><detEvento versao=\"1.00\">%3"
                                    "</detEvento></infEvento><Signature xmlns=\"http://www.w3.org/"
                                    "2000/09/xmldsig#\"><SignedInfo><Reference URI=\"#ID1\">"
                                    "<DigestValue>ZGlnZXN0</DigestValue></Reference></SignedInfo>"
                                    "<SignatureValue>c2ln</SignatureValue></Signature></evento>")
                         .arg(kChave, QString::fromLatin1(tipo), detalhe));
    };
    TRetEventoNFe consumo;
    consumo.XmlRetorno =
        evento("211120",
               QStringLiteral("<itemPedido numItem=\"3\"><qtdeItem>2.5000</qtdeItem></itemPedido>"
                              "<dest><UF>SP</UF><CPF>12345678909</CPF><vNF>150.25</vNF>"
                              "<vICMS>18.03</vICMS></dest>"
                              "<gConsumo nItem=\"5\"><vIBS>1.10</vIBS><vCBS>2.20</vCBS>"
                              "<gControleEstoque><qConsumo>3.0000</qConsumo><uConsumo>UN"
                              "</uConsumo></gControleEstoque><DFeReferenciado><chaveAcesso>%1"
                              "</chaveAcesso><nItem>7</nItem></DFeReferenciado></gConsumo>"
                              "<gConsumo nItem=\"9\"><vIBS>3.30</vIBS><vCBS>4.40</vCBS></gConsumo>")
                   .arg(kChave));
    ASSERT_TRUE(consumo.LerXml());
    const TDetEvento& d = consumo.InfEvento.detEvento;
    EXPECT_EQ(consumo.InfEvento.tpEvento, teDestItemConsPessoal);
    ASSERT_EQ(d.itemPedido.Count(), 1);
    EXPECT_EQ(d.itemPedido[0].numItem, 3);
    // Currency holds four decimal places as a scaled integer: 2.5000 is 25000, 150.25 is 1502500
    // and 18.03 is 180300. Comparing these integers is exact.
    EXPECT_EQ(d.itemPedido[0].qtdeItem, Currency::DeEscalado(25000));
    EXPECT_EQ(d.dest.UF, QStringLiteral("SP"));
    EXPECT_EQ(d.dest.CNPJCPF, QStringLiteral("12345678909"));
    // vNF and vICMS are written inside dest in the XML but are stored on the detail itself, not on
    // the recipient.
    EXPECT_EQ(d.vNF, Currency::DeEscalado(1502500));
    EXPECT_EQ(d.vICMS, Currency::DeEscalado(180300));
    ASSERT_EQ(d.gConsumo.Count(), 2);
    // The nItem attributes say 5 and 9, but the position in the list wins, giving 1 and 2. Compare
    // numItem of itemPedido, which keeps its attribute value 3, and nItem of DFeReferenciado,
    // which keeps the 7 of its element.
    EXPECT_EQ(d.gConsumo[0].nItem, 1);
    EXPECT_EQ(d.gConsumo[1].nItem, 2);
    // These group values are doubles, not Currency, so they are compared with a floating-point
    // tolerance.
    EXPECT_DOUBLE_EQ(d.gConsumo[0].vIBS, 1.1);
    EXPECT_DOUBLE_EQ(d.gConsumo[1].vCBS, 4.4);
    EXPECT_DOUBLE_EQ(d.gConsumo[0].gControleEstoque.qConsumo, 3.0);
    EXPECT_EQ(d.gConsumo[0].gControleEstoque.uConsumo, QStringLiteral("UN"));
    EXPECT_EQ(d.gConsumo[0].DFeReferenciado.chaveAcesso, kChave);
    EXPECT_EQ(d.gConsumo[0].DFeReferenciado.nItem, 7);
    EXPECT_EQ(consumo.signature.DigestValue(), QStringLiteral("ZGlnZXN0"));
    EXPECT_EQ(consumo.retEvento.Count(), 0);

    TRetEventoNFe credito;
    credito.XmlRetorno = evento(
        "211110", QStringLiteral("<gCredPres nItem=\"4\"><vBC>100.00</vBC><gIBS><cCredPres>01"
                                 "</cCredPres><pCredPres>1.50</pCredPres><vCredPres>1.50"
                                 "</vCredPres></gIBS></gCredPres>"));
    ASSERT_TRUE(credito.LerXml());
    ASSERT_EQ(credito.InfEvento.detEvento.gCredPres.Count(), 1);
    // Position numbering applies here too: the attribute says 4 and the single group gets 1.
    EXPECT_EQ(credito.InfEvento.detEvento.gCredPres[0].nItem, 1);
    EXPECT_EQ(credito.InfEvento.detEvento.gCredPres[0].gIBS.cCredPres, cp01);
    // The document has no gCBS group, so its code must read as cpNenhum and not repeat the cp01
    // found in gIBS.
    EXPECT_EQ(credito.InfEvento.detEvento.gCredPres[0].gCBS.cCredPres, cpNenhum);
}

// What reads as false: nothing, broken XML, a processed event without its
// event, an NFeDFe without the inner document, an acceptance without its code.
TEST(RetEventoNFe, DocumentosQueNaoSeLeem) {
    // The second text is cut before its closing tag, so a readable cStat is not enough for
    // success. The others after it are well formed and fail on content: false therefore covers
    // both broken XML and documents that lack something the reader requires.
    const QByteArray casos[] = {
        QByteArray(),
        QByteArrayLiteral("<retEnvEvento><cStat>128</cStat>"),
        QByteArrayLiteral("<procEventoNFe versao=\"1.00\"><retEvento/></procEventoNFe>"),
        QByteArrayLiteral("<NFeDFe><procEventoNFe/></NFeDFe>"),
        QByteArrayLiteral("<evento><infEvento Id=\"ID1\"><tpEvento>211128</tpEvento><detEvento>"
                          "<indAceitacao>7</indAceitacao></detEvento></infEvento></evento>"),
    };
    for (const QByteArray& caso : casos) {
        TRetEventoNFe r;
        r.XmlRetorno = caso;
        // Only the return value is checked. Nothing is promised about the fields after a failed
        // read, so callers should not use them.
        EXPECT_FALSE(r.LerXml()) << caso.toStdString();
    }
}
