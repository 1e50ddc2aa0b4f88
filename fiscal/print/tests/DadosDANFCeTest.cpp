// The eighteen tables the templates read, filled from documents that show one
// rule each.
#include "ReciboTeste.h"
#include "UFisNFeFRClass.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velk;
using namespace velk::teste;

namespace {

// The prefix NFe followed by the 44 digits of the access key. The case "chave agrupada" expects
// only the digits, in eleven groups of four, so a change here must be repeated there.
const QString kId = QStringLiteral("NFe35240511222333000181650010000010011123456780");

// A receipt of three items with an Id, not signed: the tables need no component.
TNFe Documento() {
    TNFe nfe = NFCeDezItens(3);
    // The builder's own Id is replaced by a fixed one, so that the expected key can be written out
    // as a literal.
    nfe.infNFe.ID = kId;
    return nfe;
}

// Couples one document with the component that prints it. A test builds it, edits nfe or danfe,
// then calls Carrega and reads cells from the table it returns. Changes made after Carrega are not
// in the rows until it is called again.
struct Dados {
    explicit Dados(const TNFe& documento = Documento()) : nfe(documento) {
        // The component gets the address of the member copy, not of the constructor's argument.
        // Later edits to nfe are therefore what the filling reads, and the pointer stays good only
        // while this object stays where it is.
        danfe.Dados().FNFe = &nfe;
    }
    // Fills from the current document on each call, then looks the table up by name. The result is
    // a reference into danfe and must not outlive this object.
    TFisTabelaMemoria& Carrega(const char* tabela) {
        danfe.Dados().CarregaDadosNFe();
        return danfe.Dados().Tabela(QLatin1String(tabela));
    }
    // Declared before danfe so that it is destroyed after it: the component holds a pointer to
    // this document until its own end.
    TNFe nfe;
    TFisNFeDANFCEFR danfe;
};

} // namespace

// Two orders are fixed here, over the same eighteen names. In the component's own list Parametros
// and Duplicatas follow DadosProdutos; in the report's list they come after Pagamento, just before
// Inutilizacao.
TEST(DadosDANFCe, TabelasNaOrdemDoContrato) {
    TFisNFeDANFCEFR danfe;
    QStringList nomes;
    for (const TFisTabelaMemoria* t : danfe.Dados().Tabelas())
        nomes << t->Nome();
    EXPECT_EQ(nomes,
              (QStringList{"Identificacao", "Emitente", "Destinatario", "DadosProdutos",
                           "Parametros", "Duplicatas", "CalculoImposto", "Transportador", "Veiculo",
                           "Volumes", "Eventos", "ISSQN", "Fatura", "LocalRetirada", "LocalEntrega",
                           "InformacoesAdicionais", "Pagamento", "Inutilizacao"}));
    // The report's list is read only after this call, which hands the tables over to it.
    danfe.Dados().SetDataSetsToFrxReport();
    nomes.clear();
    for (const TFisTabelaMemoria* t : danfe.Dados().frxReport().DataSets())
        nomes << t->Nome();
    EXPECT_EQ(nomes, (QStringList{"Identificacao", "Emitente", "Destinatario", "DadosProdutos",
                                  "CalculoImposto", "Transportador", "Veiculo", "Volumes",
                                  "Eventos", "ISSQN", "Fatura", "LocalRetirada", "LocalEntrega",
                                  "InformacoesAdicionais", "Pagamento", "Parametros", "Duplicatas",
                                  "Inutilizacao"}));

    // Look-up ignores case; a longer text is kept whole; types are kept.
    TFisTabelaMemoria& emitente = danfe.Dados().Tabela(QStringLiteral("Emitente"));
    // Equal indexes alone would not show that the field exists. The write to xlgr further down
    // does, since an unknown name throws.
    EXPECT_EQ(emitente.IndiceCampo(QStringLiteral("Xlgr")),
              emitente.IndiceCampo(QStringLiteral("XLgr")));
    // No document is loaded in this test, so the table is opened and given a row by hand before a
    // field is written.
    emitente.Open();
    emitente.Append();
    const QString longo(80, u'A');
    emitente.SetCampo(QStringLiteral("xlgr"), longo);
    EXPECT_EQ(emitente.Texto(QStringLiteral("XLGR")), longo);
    // A misspelt field name raises an exception instead of being dropped silently.
    EXPECT_THROW(emitente.SetCampo(QStringLiteral("NaoExiste"), 1), EFisException);
}

// The edge cases of the filling rules, one document change each.
TEST(DadosDANFCe, RegrasDePreenchimento) {
    // One change to the document or the component, and the single cell that must show its effect.
    // The change runs on a fresh fixture before the tables are filled.
    struct Caso {
        const char* nome;
        std::function<void(Dados&)> prepara;
        const char* tabela;
        const char* campo;
        int linha; // -1: the last row
        // A QVariant lets one table of cases expect texts, numbers, a date, raw bytes and, for a
        // missing date, an empty value.
        QVariant esperado;
    };
    QTemporaryDir pasta;
    // The file is never created. The case that uses this path expects LogoCarregado to hold the
    // path itself as UTF-8 bytes, in place of image data.
    const QString logoFalta = pasta.filePath(QStringLiteral("logo-que-falta.png"));
    // The city cases show the clean-up rule: accents go, letters become capitals, full stop and
    // slash are dropped, the apostrophe stays. So "Poá/çã" becomes "POACA", with no space where
    // the slash was.
    const Caso casos[] = {
        {"cidade com acentos",
         [](Dados& d) { d.nfe.Emit.EnderEmit.xMun = QStringLiteral("SÃO JOSÉ D'OESTE"); },
         "Emitente", "XMun", 0, QStringLiteral("SAO JOSE D'OESTE")},
        {"cidade com ponto",
         [](Dados& d) { d.nfe.Emit.EnderEmit.xMun = QStringLiteral("STA. LUZIA"); }, "Emitente",
         "XMun", 0, QStringLiteral("STA LUZIA")},
        {"cidade minúscula", [](Dados& d) { d.nfe.Emit.EnderEmit.xMun = QStringLiteral("Poá/çã"); },
         "Emitente", "XMun", 0, QStringLiteral("POACA")},
        {"pagamento sem CNPJ", [](Dados&) {}, "Pagamento", "CNPJ", 0,
         QStringLiteral("00.000.000/0000-00")},
        {"pagamento sem bandeira", [](Dados&) {}, "Pagamento", "tBand", 0, QString()},
        {"descrição do pagamento", [](Dados&) {}, "Pagamento", "tPag", 0,
         QStringLiteral("Dinheiro  ")},
        {"troco do documento", [](Dados&) {}, "Pagamento", "vPag", -1, 162.5},
        {"troco do componente: linha",
         [](Dados& d) {
             // The document's own change is cleared so that only the component's 2.50 is left. It
             // then supplies the last Pagamento row, label and value, and also the total in
             // CalculoImposto.
             d.nfe.pag.vTroco = Currency();
             d.danfe.vTroco = Currency::DeTextoXml(u"2.50").value();
         },
         "Pagamento", "tPag", -1, QStringLiteral("Troco R$")},
        {"troco do componente: valor",
         [](Dados& d) {
             d.nfe.pag.vTroco = Currency();
             d.danfe.vTroco = Currency::DeTextoXml(u"2.50").value();
         },
         "Pagamento", "vPag", -1, 2.5},
        {"troco do componente: total",
         [](Dados& d) {
             d.nfe.pag.vTroco = Currency();
             d.danfe.vTroco = Currency::DeTextoXml(u"2.50").value();
         },
         "CalculoImposto", "vTroco", 0, 2.5},
        {"sem troco nenhum", [](Dados& d) { d.nfe.pag.vTroco = Currency(); }, "Pagamento", "tPag",
         -1, QStringLiteral("Dinheiro  ")},
        {"itens desligados: quantidade", [](Dados& d) { d.danfe.SetImprimeItens(false); },
         "Parametros", "QtdeItens", 0, 3},
        {"protocolo com hífen: número",
         [](Dados& d) {
             // The text is split at the hyphen and the number is trimmed: the leading space is
             // gone from nProt. Without a hyphen the whole trimmed text is the number and dhRecbto
             // stays empty.
             d.danfe.Protocolo = QStringLiteral(" 135240000009999 - 02/05/2024 08:09:10");
         },
         "Parametros", "nProt", 0, QStringLiteral("135240000009999")},
        {"protocolo com hífen: data",
         [](Dados& d) {
             // The date is read day first: 02/05/2024 must give 2 May, not 5 February.
             d.danfe.Protocolo = QStringLiteral(" 135240000009999 - 02/05/2024 08:09:10");
         },
         "Parametros", "dhRecbto", 0, QDateTime(QDate(2024, 5, 2), QTime(8, 9, 10))},
        {"protocolo sem hífen",
         [](Dados& d) { d.danfe.Protocolo = QStringLiteral(" 135240000009999 "); }, "Parametros",
         "nProt", 0, QStringLiteral("135240000009999")},
        {"protocolo sem hífen: sem data",
         [](Dados& d) { d.danfe.Protocolo = QStringLiteral("1352"); }, "Parametros", "dhRecbto", 0,
         QVariant()},
        {"logo que falta", [&](Dados& d) { d.danfe.SetLogo(logoFalta); }, "Parametros",
         "LogoCarregado", 0, logoFalta.toUtf8()},
        {"quantidade 4 casas",
         [](Dados& d) {
             // Seven decimals are asked for but the text stops at four: 1.2345 prints as "1,2345",
             // not "1,2345000".
             d.danfe.CasasDecimais().SetqCom(7);
             d.nfe.Det.Items(0).Prod.qCom = Currency::DeTextoXml(u"1.2345").value();
         },
         "DadosProdutos", "Quantidade", 0, QStringLiteral("1,2345")},
        {"consumidor com CPF",
         [](Dados& d) {
             // Eleven digits take the CPF mask. The block has three lines parted by a bare
             // carriage return: identification and name, street and number, then district, city
             // and state. With no recipient data the fixed unidentified text is used.
             d.nfe.Dest.CNPJCPF = QStringLiteral("12345678909");
             d.nfe.Dest.xNome = QStringLiteral("MARIA DA SILVA");
             d.nfe.Dest.EnderDest.xLgr = QStringLiteral("RUA B");
             d.nfe.Dest.EnderDest.nro = QStringLiteral("12");
             d.nfe.Dest.EnderDest.xBairro = QStringLiteral("VILA");
             d.nfe.Dest.EnderDest.xMun = QStringLiteral("OSASCO");
             d.nfe.Dest.EnderDest.UF = QStringLiteral("SP");
         },
         "Destinatario", "Consumidor", 0,
         QStringLiteral(
             "CONSUMIDOR CPF: 123.456.789-09 MARIA DA SILVA\rRUA B, 12\rVILA - OSASCO/SP")},
        {"consumidor não identificado", [](Dados&) {}, "Destinatario", "Consumidor", 0,
         QStringLiteral("CONSUMIDOR NÃO IDENTIFICADO")},
        {"endereço do emitente", [](Dados&) {}, "Emitente", "DADOS_ENDERECO", 0,
         QStringLiteral("RUA DAS FLORES, 100 - CENTRO - SAO PAULO - SP - CEP: 01001-000\r Fone: "
                        "(11)3333-4444")},
        {"homologação primeiro", [](Dados& d) { d.danfe.Protocolo = QStringLiteral("1"); },
         "Parametros", "Mensagem0", 0, QStringLiteral("SEM VALOR FISCAL\n\r")},
        {"offline sem protocolo: mensagem fiscal",
         [](Dados& d) {
             d.nfe.Ide.tpEmis = teOffLine;
             // Production is needed because the fixture's document is a homologation one, whose
             // own notice would fill MensagemFiscal instead of the contingency text.
             d.nfe.Ide.tpAmb = taProducao;
         },
         "Identificacao", "MensagemFiscal", 0,
         QStringLiteral("EMITIDA EM CONTINGÊNCIA\r\nPendente de autorização")},
        {"offline sem protocolo: estado",
         [](Dados& d) {
             d.nfe.Ide.tpEmis = teOffLine;
             // Here too homologation would come first: its "SEM VALOR FISCAL" takes Mensagem0 even
             // when a protocol is given. Note that this field ends in line feed then carriage
             // return, the reverse of MensagemFiscal's break.
             d.nfe.Ide.tpAmb = taProducao;
         },
         "Parametros", "Mensagem0", 0, QStringLiteral("Sem Autorização de Uso da SEFAZ\n\r")},
        {"offline sem protocolo: valor", [](Dados& d) { d.nfe.Ide.tpEmis = teOffLine; },
         "Parametros", "Contingencia_Valor", 0, QStringLiteral(" ")},
        {"offline sem protocolo: SEFAZ", [](Dados& d) { d.nfe.Ide.tpEmis = teOffLine; },
         "InformacoesAdicionais", "MensagemSEFAZ", 0,
         QStringLiteral("\r\n<b>EMITIDA EM CONTINGÊNCIA</b>\r\nPendente de Autorização")},
        {"homologação na mensagem fiscal", [](Dados&) {}, "Identificacao", "MensagemFiscal", 0,
         QStringLiteral("EMITIDA EM AMBIENTE DE HOMOLOGAÇÃO - SEM VALOR FISCAL")},
        {"data de emissão", [](Dados&) {}, "Identificacao", "DEmi", 0,
         QStringLiteral("01/05/2024 10:20:30")},
        {"chave agrupada", [](Dados&) {}, "Identificacao", "Chave", 0,
         QStringLiteral("3524 0511 2223 3300 0181 6500 1000 0010 0111 2345 6780")},
        {"observações", [](Dados&) {}, "InformacoesAdicionais", "OBS", 0,
         QStringLiteral("Obrigado pela preferencia & volte sempre\r\n")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // A new fixture for each case, so that no change leaks into the next one.
        Dados d;
        c.prepara(d);
        const TFisTabelaMemoria& t = d.Carrega(c.tabela);
        // With an empty table the last row works out as -1, and the assertion below ends the test
        // before a cell is read.
        const int linha = c.linha < 0 ? t.RecordCount() - 1 : c.linha;
        ASSERT_GE(linha, 0);
        EXPECT_EQ(t.Valor(linha, QLatin1String(c.campo)), c.esperado);
    }

    Dados itens;
    // Switching the items off empties the table of rows, while QtdeItens in Parametros still
    // counts 3, as a case above expects.
    itens.danfe.SetImprimeItens(false);
    EXPECT_EQ(itens.Carrega("DadosProdutos").RecordCount(), 0);
    Dados semTroco;
    semTroco.nfe.pag.vTroco = Currency();
    // One row is the payment alone: a change of zero adds no row of its own.
    EXPECT_EQ(semTroco.Carrega("Pagamento").RecordCount(), 1);
}

// Printed texts of numbers, phones and postal codes.
TEST(DadosDANFCe, TextosImpressos) {
    using namespace textos_danfe;
    // Punctuation and leading zeros are dropped, except for 0800 numbers, and the count of digits
    // then picks the layout. "551133334444" has twelve, so it splits into 55, 11, 3333 and 4444; a
    // thirteenth digit makes the local part 5+4.
    const std::pair<QString, QString> fones[] = {
        {QString(), QString()},
        {QStringLiteral("0"), QString()},
        {QStringLiteral("33334444"), QStringLiteral("3333-4444")},
        {QStringLiteral("933334444"), QStringLiteral("93333-4444")},
        {QStringLiteral("(11) 3333-4444"), QStringLiteral("(11)3333-4444")},
        {QStringLiteral("011 93333-4444"), QStringLiteral("(11)93333-4444")},
        {QStringLiteral("0800 123 4567"), QStringLiteral("0800-123-4567")},
        {QStringLiteral("551133334444"), QStringLiteral("+55(11)3333-4444")},
        {QStringLiteral("5511933334444"), QStringLiteral("+55(11)93333-4444")},
    };
    for (const auto& [fone, esperado] : fones)
        EXPECT_EQ(Fone(fone), esperado) << fone.toStdString();
    // The code arrives as a number and has lost its leading zero, which is put back: 1001000
    // becomes 01001000.
    EXPECT_EQ(CEP(1001000), QStringLiteral("01001-000"));
    // Five digits are taken as the first part and completed with 000, not padded on the left to
    // 00012-345.
    EXPECT_EQ(CEP(12345), QStringLiteral("12345-000"));
    // The length chooses the mask, 14 digits or 11; other lengths, such as "1234", come back
    // unchanged. The fixture's function of the same name takes no argument, so overloading keeps
    // the two apart.
    EXPECT_EQ(Documento(QStringLiteral("11222333000181")), QStringLiteral("11.222.333/0001-81"));
    EXPECT_EQ(Documento(QStringLiteral("12345678909")), QStringLiteral("123.456.789-09"));
    EXPECT_EQ(Documento(QStringLiteral("1234")), QStringLiteral("1234"));
    // Unlike Documento, this one pads with zeros on the left to 14 digits before masking. The same
    // rule explains the all-zero number expected for a payment without CNPJ.
    EXPECT_EQ(CNPJ(QStringLiteral("191")), QStringLiteral("00.000.000/0001-91"));
    EXPECT_EQ(Moeda(1234.5), QStringLiteral("1.234,50"));
    EXPECT_EQ(Moeda(0), QStringLiteral("0,00"));
    // Letters are also capitalised; space, hyphen and apostrophe stay, while "!" and "?" vanish.
    EXPECT_EQ(RemoverAcentos(QStringLiteral("ÀÇÈÌÑÒÙÝÿ a-b'c!?")),
              QStringLiteral("ACEINOUYY A-B'C"));
}
