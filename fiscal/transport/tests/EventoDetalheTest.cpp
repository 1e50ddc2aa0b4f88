// The detail groups of every event type the request writer accepts: the exact
// detEvento text per type, the alerts of the groups, each batch against the
// published event schema, the correction letter against a document signed
// elsewhere, and every written event read back by the answer reader.
#include "NFeDocumentosTeste.h"
#include "SSLTeste.h"
#include "UFisEnvEvento.h"
#include "UFisRetEnvEvento.h"
#include "VelkTeste.h"

#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

using namespace velk;
using namespace velk::teste;

namespace {

// An NFC-e key (model 65) and an NF-e key (model 55), both valid.
const QString kChave65 = QStringLiteral("35240511222333000181650010000010011123456780");
// Digits 21 and 22 of a key hold the model, 55 here and 65 in the key above. Preenche gives every
// event the model 65 key, so a case that needs the model 55 layout must replace it.
const QString kChave55 = QStringLiteral("53181011028793000173550010000066701204276800");

// One row of the table that drives the tests. preenche runs after the common fields are filled and
// may override them. Each entry of alertas accounts for one alert of the batch, and an alert that
// no entry accounts for fails GrupoDeCadaTipo.
struct Caso {
    const char* nome;
    TFisTipoEvento tipo;
    std::function<void(TInfEvento&)> preenche;
    QString detalhe;     // the detEvento content after descEvento
    QStringList alertas; // texts some alert must contain
};

// Cuts the first element of that name out of the text, tags included, or gives an empty string
// when either tag is missing. The opening tag is searched without its closing bracket so that
// attributes may follow; a longer name with the same beginning would match too, so the wanted
// element must come first in the document.
QString TextoDe(const QByteArray& xml, const QString& elemento) {
    const QString s = QString::fromUtf8(xml);
    const int inicio = s.indexOf(u'<' + elemento);
    const QString fim = QStringLiteral("</") + elemento + u'>';
    // With no opening tag inicio is -1 and this search starts at the last character; its result
    // does not matter, since the check below rejects the negative inicio.
    const int final = s.indexOf(fim, inicio);
    if (inicio < 0 || final < 0)
        return {};
    // The length runs to the end of the closing tag. For <a>x</a> inicio is 0, final is 4 and the
    // closing tag has 4 characters, so 8 characters are taken.
    return s.mid(inicio, final + fim.size() - inicio);
}

// Sets the author fields shared by most cases. Call it before any override, as the model 55 EPEC
// case does with its own cOrgaoAutor, or the override is lost. Not every event type writes all
// three fields.
void Autor(TDetEvento& d) {
    d.cOrgaoAutor = 35;
    d.tpAutor = taEmpresaEmitente;
    d.verAplic = QStringLiteral("VELK-1.0");
}

// Gives a reference, so the assignments in the cases land in the event itself.
TDetEvento& Det(TInfEvento& e) {
    return e.detEvento;
}

// The text the values of Autor produce, with taEmpresaEmitente written as 1; the two must change
// together. Types that leave out one of these fields, or use another author code, spell out their
// own beginning instead.
const QString kAutorHP = QStringLiteral(
    "<cOrgaoAutor>35</cOrgaoAutor><tpAutor>1</tpAutor><verAplic>VELK-1.0</verAplic>");

// Builds the table anew on each call. Three tests walk it, so a new row has to satisfy all of
// them: its exact text and alerts, the event schema, and reading back to the same values. The
// row's name also becomes part of a file name and should stay unique.
std::vector<Caso> Casos() {
    std::vector<Caso> c;
    // An empty detail means that detEvento holds descEvento alone.
    c.push_back({"ciencia", teManifDestCiencia, [](TInfEvento&) {}, {}, {}});
    c.push_back({"confirmacao", teManifDestConfirmacao, [](TInfEvento&) {}, {}, {}});
    // With no justification set, this type leaves the xJust element out altogether and raises no
    // alert.
    c.push_back({"desconhecimento sem justificativa",
                 teManifDestDesconhecimento,
                 [](TInfEvento&) {},
                 {},
                 {}});
    c.push_back({"desconhecimento",
                 teManifDestDesconhecimento,
                 [](TInfEvento& e) { Det(e).xJust = QStringLiteral("Nao reconheco esta compra"); },
                 QStringLiteral("<xJust>Nao reconheco esta compra</xJust>"),
                 {}});
    // Unlike the event above, this one writes xJust even when it is empty, and an alert reports
    // the missing value. The alert does not stop the batch from being generated.
    c.push_back({"operacao nao realizada vazia",
                 teManifDestOperNaoRealizada,
                 [](TInfEvento&) {},
                 QStringLiteral("<xJust></xJust>"),
                 {QStringLiteral("ID:HP20/xJust() - Nenhum valor informado")}});
    c.push_back({"carta de correcao",
                 teCCe,
                 [](TInfEvento& e) {
                     Det(e).xCorrecao = QStringLiteral("Endereco de entrega: Rua A, 10");
                     // An empty text is expected to come out as the standard condition of use, so
                     // the expected detail takes it from CondicaoDeUsoPadrao instead of repeating
                     // it.
                     Det(e).SetxCondUso(QString());
                 },
                 QStringLiteral("<xCorrecao>Endereco de entrega: Rua A, 10</xCorrecao><xCondUso>") +
                     TDetEvento::CondicaoDeUsoPadrao() + QStringLiteral("</xCondUso>"),
                 {}});
    // With the model 65 key an unset recipient leaves no dest element, and the values directly
    // follow IE.
    c.push_back({"epec nfce sem destinatario",
                 teEPECNFe,
                 [](TInfEvento& e) {
                     Autor(Det(e));
                     // The time is given without an offset; the expected -03:00 is added when the
                     // document is written.
                     Det(e).dhEmi = Dias(2024, 5, 2, 9, 0, 0);
                     Det(e).tpNF = tnSaida;
                     Det(e).IE = QStringLiteral("111222333444");
                     // Amounts are written with two decimals, so 10.5 becomes 10.50.
                     Det(e).vNF = Currency::DeDouble(10.5);
                     Det(e).vICMS = Currency::DeDouble(1.89);
                 },
                 kAutorHP + QStringLiteral("<dhEmi>2024-05-02T09:00:00-03:00</dhEmi><tpNF>1</tpNF>"
                                           "<IE>111222333444</IE><vNF>10.50</vNF>"
                                           "<vICMS>1.89</vICMS>"),
                 {}});
    c.push_back({"epec nfce com destinatario",
                 teEPECNFe,
                 [](TInfEvento& e) {
                     Autor(Det(e));
                     Det(e).dhEmi = Dias(2024, 5, 2, 9, 0, 0);
                     Det(e).tpNF = tnSaida;
                     Det(e).IE = QStringLiteral("111222333444");
                     Det(e).dest.UF = QStringLiteral("SP");
                     // The punctuation is dropped and the number of digits picks the element:
                     // these 11 digits give CPF, while the 14 digits of the next case give CNPJ.
                     Det(e).dest.CNPJCPF = QStringLiteral("111.444.777-35");
                     // vICMS is left unset on purpose: the detail must still hold it, as 0.00.
                     Det(e).vNF = Currency::DeDouble(10.5);
                 },
                 kAutorHP + QStringLiteral("<dhEmi>2024-05-02T09:00:00-03:00</dhEmi><tpNF>1</tpNF>"
                                           "<IE>111222333444</IE><dest><UF>SP</UF>"
                                           "<CPF>11144477735</CPF></dest><vNF>10.50</vNF>"
                                           "<vICMS>0.00</vICMS>"),
                 {}});
    // The model 55 layout of the same event type. Here vNF, vICMS and vST stand inside dest,
    // whereas with model 65 dest closes before the values and vST is not written. The unset vST
    // comes out as 0.00.
    c.push_back({"epec nfe",
                 teEPECNFe,
                 [](TInfEvento& e) {
                     // Replaces the model 65 key that Preenche has already set, which is what
                     // selects the other layout.
                     e.chNFe = kChave55;
                     Autor(Det(e));
                     // Overrides the 35 from Autor with the state code that begins this key. For
                     // that reason the expected text cannot start with kAutorHP.
                     Det(e).cOrgaoAutor = 53;
                     Det(e).dhEmi = Dias(2024, 5, 2, 9, 0, 0);
                     Det(e).tpNF = tnSaida;
                     Det(e).IE = QStringLiteral("0734455600148");
                     Det(e).dest.UF = QStringLiteral("SP");
                     Det(e).dest.CNPJCPF = QStringLiteral("11.222.333/0001-81");
                     Det(e).vNF = Currency::DeDouble(10.5);
                     Det(e).vICMS = Currency::DeDouble(1.89);
                 },
                 QStringLiteral("<cOrgaoAutor>53</cOrgaoAutor><tpAutor>1</tpAutor>"
                                "<verAplic>VELK-1.0</verAplic>"
                                "<dhEmi>2024-05-02T09:00:00-03:00</dhEmi><tpNF>1</tpNF>"
                                "<IE>0734455600148</IE><dest><UF>SP</UF><CNPJ>11222333000181</CNPJ>"
                                "<vNF>10.50</vNF><vICMS>1.89</vICMS><vST>0.00</vST></dest>"),
                 {}});
    // The item number becomes an attribute of itemPedido and the quantity a child element with two
    // decimals, so 2.5 gives 2.50. Autor is not called, as this detail begins at nProt.
    c.push_back({"pedido de prorrogacao",
                 tePedProrrog1,
                 [](TInfEvento& e) {
                     Det(e).nProt = QStringLiteral("135240000000001");
                     auto& i = Det(e).itemPedido.New();
                     i.numItem = 3;
                     i.qtdeItem = Currency::DeDouble(2.5);
                 },
                 QStringLiteral("<nProt>135240000000001</nProt><itemPedido numItem=\"3\">"
                                "<qtdeItem>2.50</qtdeItem></itemPedido>"),
                 {}});
    c.push_back({"cancelamento de prorrogacao",
                 teCanPedProrrog2,
                 [](TInfEvento& e) {
                     // The identifier joins ID, a six-digit event type, the 44-digit key and a
                     // two-digit sequence, 54 characters in all.
                     Det(e).idPedidoCancelado =
                         QStringLiteral("ID111501") + kChave65 + QStringLiteral("01");
                     Det(e).nProt = QStringLiteral("135240000000001");
                 },
                 QStringLiteral("<idPedidoCancelado>ID111501") + kChave65 +
                     QStringLiteral("01</idPedidoCancelado><nProt>135240000000001</nProt>"),
                 {}});
    c.push_back({"cancelamento por substituicao",
                 teCancSubst,
                 [](TInfEvento& e) {
                     Autor(Det(e));
                     Det(e).nProt = QStringLiteral("135240000000001");
                     Det(e).xJust = QStringLiteral("Emitida em duplicidade");
                     // Keeps the first 43 digits of a valid key and replaces its check digit 0
                     // with 1. The key is therefore invalid and raises the alert below, yet it is
                     // written unchanged.
                     Det(e).chNFeRef = kChave65.left(43) + u'1';
                 },
                 kAutorHP +
                     QStringLiteral("<nProt>135240000000001</nProt>"
                                    "<xJust>Emitida em duplicidade</xJust><chNFeRef>") +
                     kChave65.left(43) + QStringLiteral("1</chNFeRef>"),
                 {QStringLiteral("ID:HP31/chNFeRef() - Chave de NF-e Refenciada inválida")}});
    c.push_back({"comprovante de entrega",
                 teComprEntregaNFe,
                 [](TInfEvento& e) {
                     Autor(Det(e));
                     Det(e).dhEntrega = Dias(2024, 5, 3, 14, 5, 0);
                     Det(e).nDoc = QStringLiteral("123456");
                     Det(e).xNome = QStringLiteral("Maria da Silva");
                     // Coordinates are written with six decimals, giving -23.500000. Both values
                     // have an exact binary form, so the comparison after reading back does not
                     // depend on rounding.
                     Det(e).latGPS = -23.5;
                     Det(e).longGPS = -46.25;
                     Det(e).hashComprovante = QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAA=");
                     Det(e).dhHashComprovante = Dias(2024, 5, 3, 14, 6, 0);
                 },
                 kAutorHP + QStringLiteral(
                                "<dhEntrega>2024-05-03T14:05:00-03:00</dhEntrega><nDoc>123456"
                                "</nDoc><xNome>Maria da Silva</xNome><latGPS>-23.500000</latGPS>"
                                "<longGPS>-46.250000</longGPS><hashComprovante>"
                                "AAAAAAAAAAAAAAAAAAAAAAAAAAA=</hashComprovante><dhHashComprovante>"
                                "2024-05-03T14:06:00-03:00</dhHashComprovante>"),
                 {}});
    // Names the event being cancelled by its protocol, nProtEvento, and not by the nProt used for
    // documents.
    c.push_back({"cancelamento do comprovante",
                 teCancComprEntregaNFe,
                 [](TInfEvento& e) {
                     Autor(Det(e));
                     Det(e).nProtEvento = QStringLiteral("135240000000009");
                 },
                 kAutorHP + QStringLiteral("<nProtEvento>135240000000009</nProtEvento>"),
                 {}});
    // Two entries where one is the maximum: both are still written, in the order they were added,
    // and a single alert reports the excess. With taNaoPermite no xCondUso follows the
    // authorization.
    c.push_back({"ator interessado, dois e nao permite",
                 teAtorInteressadoNFe,
                 [](TInfEvento& e) {
                     Autor(Det(e));
                     Det(e).autXML.New().CNPJCPF = QStringLiteral("11222333000181");
                     Det(e).autXML.New().CNPJCPF = QStringLiteral("11144477735");
                     Det(e).tpAutorizacao = taNaoPermite;
                 },
                 kAutorHP + QStringLiteral("<autXML><CNPJ>11222333000181</CNPJ></autXML>"
                                           "<autXML><CPF>11144477735</CPF></autXML>"
                                           "<tpAutorizacao>0</tpAutorizacao>"),
                 {QStringLiteral("ID:#1/autXML() - Número de ocorrências maior que o máximo "
                                 "permitido - Máximo 1")}});
    c.push_back(
        {"ator interessado permite",
         teAtorInteressadoNFe,
         [](TInfEvento& e) {
             Autor(Det(e));
             Det(e).autXML.New().CNPJCPF = QStringLiteral("11222333000181");
             Det(e).tpAutorizacao = taPermite;
             // This text must not reach the document. When the authorization is granted, the fixed
             // declaration is written in its place, with its accents kept.
             Det(e).SetxCondUso(QStringLiteral("ignorada"));
         },
         kAutorHP + QStringLiteral("<autXML><CNPJ>11222333000181</CNPJ></autXML>"
                                   "<tpAutorizacao>1</tpAutorizacao><xCondUso>O emitente ou "
                                   "destinatário da NF-e, declara que permite o transportador "
                                   "declarado no campo CNPJ/CPF deste evento a autorizar os "
                                   "transportadores subcontratados ou redespachados a terem acesso "
                                   "ao download da NF-e</xCondUso>"),
         {}});
    // This type leaves tpAutor out although Autor sets it, so its detail goes straight from
    // cOrgaoAutor to verAplic.
    c.push_back({"insucesso na entrega, recusa",
                 teInsucessoEntregaNFe,
                 [](TInfEvento& e) {
                     Autor(Det(e));
                     // This state decides the offset of the attempt: ten o'clock is written with
                     // -04:00 for AM, and with -03:00 for SP in the next case. cOrgaoAutor is 35
                     // in both, so it does not decide it.
                     Det(e).UF = QStringLiteral("AM");
                     Det(e).dhTentativaEntrega = Dias(2024, 5, 3, 10, 0, 0);
                     // The attempt number is padded to three digits, so 2 becomes 002.
                     Det(e).nTentativa = 2;
                     Det(e).tpMotivo = tmRecusa;
                     // The free text goes out with the reason tmOutro. With tmRecusa it must be
                     // left out even though it is set, and the reader test skips this field for
                     // that reason.
                     Det(e).xJustMotivo = QStringLiteral("Nao vai ser escrita no documento");
                     Det(e).hashTentativaEntrega = QStringLiteral("BBBBBBBBBBBBBBBBBBB=");
                 },
                 QStringLiteral("<cOrgaoAutor>35</cOrgaoAutor><verAplic>VELK-1.0</verAplic>"
                                "<dhTentativaEntrega>2024-05-03T10:00:00-04:00"
                                "</dhTentativaEntrega><nTentativa>002</nTentativa>"
                                "<tpMotivo>2</tpMotivo><hashTentativaEntrega>"
                                "BBBBBBBBBBBBBBBBBBB=</hashTentativaEntrega>"),
                 {}});
    // The counterpart of the refusal: reason 4 brings xJustMotivo into the detail, and a hash time
    // that is set adds its element at the end. The case above leaves that time unset and expects
    // no element.
    c.push_back({"insucesso na entrega, outro",
                 teInsucessoEntregaNFe,
                 [](TInfEvento& e) {
                     Autor(Det(e));
                     Det(e).UF = QStringLiteral("SP");
                     Det(e).dhTentativaEntrega = Dias(2024, 5, 3, 10, 0, 0);
                     Det(e).nTentativa = 1;
                     Det(e).tpMotivo = tmOutro;
                     Det(e).xJustMotivo = QStringLiteral("Portaria fechada no horario combinado");
                     Det(e).hashTentativaEntrega = QStringLiteral("BBBBBBBBBBBBBBBBBBB=");
                     Det(e).dhHashTentativaEntrega = Dias(2024, 5, 3, 10, 1, 0);
                 },
                 QStringLiteral("<cOrgaoAutor>35</cOrgaoAutor><verAplic>VELK-1.0</verAplic>"
                                "<dhTentativaEntrega>2024-05-03T10:00:00-03:00"
                                "</dhTentativaEntrega><nTentativa>001</nTentativa>"
                                "<tpMotivo>4</tpMotivo><xJustMotivo>Portaria fechada no horario "
                                "combinado</xJustMotivo><hashTentativaEntrega>"
                                "BBBBBBBBBBBBBBBBBBB=</hashTentativaEntrega>"
                                "<dhHashTentativaEntrega>2024-05-03T10:01:00-03:00"
                                "</dhHashTentativaEntrega>"),
                 {}});
    c.push_back({"cancelamento do insucesso",
                 teCancInsucessoEntregaNFe,
                 [](TInfEvento& e) {
                     Autor(Det(e));
                     Det(e).nProtEvento = QStringLiteral("135240000000009");
                 },
                 QStringLiteral("<cOrgaoAutor>35</cOrgaoAutor><verAplic>VELK-1.0</verAplic>"
                                "<nProtEvento>135240000000009</nProtEvento>"),
                 {}});
    // Of the fields from Autor this type writes verAplic alone. The payment means and the card
    // brand come out as two-digit codes, 03 and 02, and dPag as a date without time or offset.
    c.push_back({"conciliacao financeira",
                 teConcFinanceira,
                 [](TInfEvento& e) {
                     Autor(Det(e));
                     auto& p = Det(e).detPag.New();
                     p.indPag = ipVista;
                     p.tPag = fpCartaoCredito;
                     p.vPag = Currency::DeDouble(25);
                     p.dPag = Dias(2024, 5, 2);
                     p.CNPJPag = QStringLiteral("11222333000181");
                     p.UFPag = QStringLiteral("SP");
                     p.tBand = bcMasterCard;
                     p.cAut = QStringLiteral("A1B2");
                 },
                 QStringLiteral("<verAplic>VELK-1.0</verAplic><detPag><indPag>0</indPag>"
                                "<tPag>03</tPag><vPag>25.00</vPag><dPag>2024-05-02</dPag>"
                                "<CNPJPag>11222333000181</CNPJPag><UFPag>SP</UFPag>"
                                "<tBand>02</tBand><cAut>A1B2</cAut></detPag>"),
                 {}});
    c.push_back({"cancelamento da conciliacao",
                 teCancConcFinanceira,
                 [](TInfEvento& e) {
                     Autor(Det(e));
                     Det(e).nProtEvento = QStringLiteral("135240000000009");
                 },
                 QStringLiteral("<verAplic>VELK-1.0</verAplic>"
                                "<nProtEvento>135240000000009</nProtEvento>"),
                 {}});
    // Besides the protocol, this cancellation carries the type code of the event it cancels, given
    // as text and written unchanged.
    c.push_back({"cancelamento generico",
                 teCancGenerico,
                 [](TInfEvento& e) {
                     Autor(Det(e));
                     Det(e).tpEventoAut = QStringLiteral("112110");
                     Det(e).nProtEvento = QStringLiteral("135240000000009");
                 },
                 QStringLiteral("<cOrgaoAutor>35</cOrgaoAutor><verAplic>VELK-1.0</verAplic>"
                                "<tpEventoAut>112110</tpEventoAut>"
                                "<nProtEvento>135240000000009</nProtEvento>"),
                 {}});
    // The case sets just the author fields; indQuitacao comes out as 1 without being assigned
    // here.
    c.push_back({"quitacao",
                 tePagIntegLibCredPresAdq,
                 [](TInfEvento& e) { Autor(Det(e)); },
                 kAutorHP + QStringLiteral("<indQuitacao>1</indQuitacao>"),
                 {}});
    // The list gConsumoZFM is written under the tag gConsumo, the same tag the personal
    // consumption event uses for another list. The tag alone does not tell them apart, so the
    // event type matters when reading. Tax values have two decimals and quantities four: 1.5 gives
    // 1.50 and 3 gives 3.0000.
    c.push_back({"importacao zfm",
                 teImporALCZFM,
                 [](TInfEvento& e) {
                     Autor(Det(e));
                     auto& g = Det(e).gConsumoZFM.New();
                     g.nItem = 1;
                     g.vIBS = 1.5;
                     g.vCBS = 2.25;
                     g.gControleEstoque.qtde = 3;
                     g.gControleEstoque.unidade = QStringLiteral("UN");
                 },
                 kAutorHP + QStringLiteral("<gConsumo nItem=\"1\"><vIBS>1.50</vIBS><vCBS>2.25"
                                           "</vCBS><gControleEstoque><qtde>3.0000</qtde>"
                                           "<unidade>UN</unidade></gControleEstoque></gConsumo>"),
                 {}});
    // gPerecimentoForn shares the tag gPerecimento with the acquirer's event further down. The
    // supplier's form also holds vIBS and vCBS inside gControleEstoque; different amounts at the
    // two levels show up any mix-up between them.
    c.push_back({"perecimento do fornecedor",
                 tePerecPerdaRouboFurtoTranspContratFornec,
                 [](TInfEvento& e) {
                     Autor(Det(e));
                     auto& g = Det(e).gPerecimentoForn.New();
                     g.nItem = 1;
                     g.vIBS = 1;
                     g.vCBS = 2;
                     g.gControleEstoque.qPerecimento = 1.5;
                     g.gControleEstoque.uPerecimento = QStringLiteral("KG");
                     g.gControleEstoque.vIBS = 0.5;
                     g.gControleEstoque.vCBS = 0.75;
                 },
                 kAutorHP + QStringLiteral("<gPerecimento nItem=\"1\"><vIBS>1.00</vIBS><vCBS>2.00"
                                           "</vCBS><gControleEstoque><qPerecimento>1.5000"
                                           "</qPerecimento><uPerecimento>KG</uPerecimento>"
                                           "<vIBS>0.50</vIBS><vCBS>0.75</vCBS>"
                                           "</gControleEstoque></gPerecimento>"),
                 {}});
    // The stock group has its own element names for each event type, here qNaoFornecida and
    // uNaoFornecida, so a group cannot be copied between cases by changing the outer tag alone.
    c.push_back({"item nao fornecido",
                 teFornecNaoRealizPagAntec,
                 [](TInfEvento& e) {
                     Autor(Det(e));
                     auto& g = Det(e).gItemNaoFornecido.New();
                     g.nItem = 1;
                     g.vIBS = 1;
                     g.vCBS = 2;
                     g.gControleEstoque.qNaoFornecida = 4;
                     g.gControleEstoque.uNaoFornecida = QStringLiteral("CX");
                 },
                 kAutorHP + QStringLiteral("<gItemNaoFornecido nItem=\"1\"><vIBS>1.00</vIBS>"
                                           "<vCBS>2.00</vCBS><gControleEstoque><qNaoFornecida>"
                                           "4.0000</qNaoFornecida><uNaoFornecida>CX"
                                           "</uNaoFornecida></gControleEstoque>"
                                           "</gItemNaoFornecido>"),
                 {}});
    c.push_back({"credito presumido so cbs",
                 teSolicApropCredPres,
                 [](TInfEvento& e) {
                     Autor(Det(e));
                     auto& g = Det(e).gCredPres.New();
                     g.nItem = 1;
                     g.vBC = 100;
                     // cpNenhum suppresses the whole gIBS group. The rate of 9 set next is there
                     // to show that a filled field does not bring the group back.
                     g.gIBS.cCredPres = cpNenhum;
                     g.gIBS.pCredPres = 9;
                     // The code cp01 is written as 01, and its group follows vBC directly because
                     // gIBS is absent.
                     g.gCBS.cCredPres = cp01;
                     g.gCBS.pCredPres = 1;
                     g.gCBS.vCredPres = 1;
                 },
                 kAutorHP + QStringLiteral("<gCredPres nItem=\"1\"><vBC>100.00</vBC><gCBS>"
                                           "<cCredPres>01</cCredPres><pCredPres>1.00</pCredPres>"
                                           "<vCredPres>1.00</vCredPres></gCBS></gCredPres>"),
                 {}});
    c.push_back({"consumo pessoal",
                 teDestItemConsPessoal,
                 [](TInfEvento& e) {
                     Autor(Det(e));
                     auto& g = Det(e).gConsumo.New();
                     g.nItem = 1;
                     g.vIBS = 1;
                     g.vCBS = 2;
                     g.gControleEstoque.qConsumo = 1;
                     g.gControleEstoque.uConsumo = QStringLiteral("UN");
                     // The referenced document follows the stock group; its nItem of 7 is separate
                     // from the nItem attribute of the group, which is 1.
                     g.DFeReferenciado.chaveAcesso = kChave65;
                     g.DFeReferenciado.nItem = 7;
                 },
                 kAutorHP +
                     QStringLiteral("<gConsumo nItem=\"1\"><vIBS>1.00</vIBS><vCBS>2.00"
                                    "</vCBS><gControleEstoque><qConsumo>1.0000</qConsumo>"
                                    "<uConsumo>UN</uConsumo></gControleEstoque>"
                                    "<DFeReferenciado><chaveAcesso>") +
                     kChave65 +
                     QStringLiteral("</chaveAcesso><nItem>7</nItem></DFeReferenciado></gConsumo>"),
                 {}});
    // The acquirer's form of gPerecimento: its stock group ends after the unit, without the tax
    // values that the supplier's form adds.
    c.push_back({"perecimento do adquirente",
                 tePerecPerdaRouboFurtoTranspContratAqu,
                 [](TInfEvento& e) {
                     Autor(Det(e));
                     auto& g = Det(e).gPerecimento.New();
                     g.nItem = 1;
                     g.vIBS = 1;
                     g.vCBS = 2;
                     g.gControleEstoque.qPerecimento = 1;
                     g.gControleEstoque.uPerecimento = QStringLiteral("UN");
                 },
                 kAutorHP + QStringLiteral("<gPerecimento nItem=\"1\"><vIBS>1.00</vIBS><vCBS>2.00"
                                           "</vCBS><gControleEstoque><qPerecimento>1.0000"
                                           "</qPerecimento><uPerecimento>UN</uPerecimento>"
                                           "</gControleEstoque></gPerecimento>"),
                 {}});
    // Acceptance is written as 1; the CBS succession case below covers the 0.
    c.push_back({"aceite de debito",
                 teAceiteDebitoApuracaoNotaCredito,
                 [](TInfEvento& e) {
                     Autor(Det(e));
                     Det(e).indAceitacao = iaAceite;
                 },
                 kAutorHP + QStringLiteral("<indAceitacao>1</indAceitacao>"),
                 {}});
    c.push_back({"imobilizacao",
                 teImobilizacaoItem,
                 [](TInfEvento& e) {
                     Autor(Det(e));
                     auto& g = Det(e).gImobilizacao.New();
                     g.nItem = 1;
                     g.vIBS = 1;
                     g.vCBS = 2;
                     g.gControleEstoque.qImobilizado = 1;
                     g.gControleEstoque.uImobilizado = QStringLiteral("UN");
                 },
                 kAutorHP + QStringLiteral("<gImobilizacao nItem=\"1\"><vIBS>1.00</vIBS><vCBS>2.00"
                                           "</vCBS><gControleEstoque><qImobilizado>1.0000"
                                           "</qImobilizado><uImobilizado>UN</uImobilizado>"
                                           "</gControleEstoque></gImobilizacao>"),
                 {}});
    // Whole quantities also get four decimals, so 40 becomes 40.0000.
    c.push_back({"combustivel",
                 teSolicApropCredCombustivel,
                 [](TInfEvento& e) {
                     Autor(Det(e));
                     auto& g = Det(e).gConsumoComb.New();
                     g.nItem = 1;
                     g.vIBS = 1;
                     g.vCBS = 2;
                     g.gControleEstoque.qComb = 40;
                     g.gControleEstoque.uComb = QStringLiteral("L");
                 },
                 kAutorHP + QStringLiteral("<gConsumoComb nItem=\"1\"><vIBS>1.00</vIBS><vCBS>2.00"
                                           "</vCBS><gControleEstoque><qComb>40.0000</qComb>"
                                           "<uComb>L</uComb></gControleEstoque></gConsumoComb>"),
                 {}});
    // This group has no stock part: the two credit values are all it holds besides the item
    // number.
    c.push_back({"bens e servicos",
                 teSolicApropCredBensServicos,
                 [](TInfEvento& e) {
                     Autor(Det(e));
                     auto& g = Det(e).gCredito.New();
                     g.nItem = 1;
                     g.vCredIBS = 3;
                     g.vCredCBS = 4;
                 },
                 kAutorHP + QStringLiteral("<gCredito nItem=\"1\"><vCredIBS>3.00</vCredIBS>"
                                           "<vCredCBS>4.00</vCredCBS></gCredito>"),
                 {}});
    c.push_back({"sucessao ibs",
                 teManifPedTransfCredIBSSucessao,
                 [](TInfEvento& e) {
                     Autor(Det(e));
                     Det(e).indAceitacao = iaAceite;
                 },
                 kAutorHP + QStringLiteral("<indAceitacao>1</indAceitacao>"),
                 {}});
    // indAceitacao is left unset here and must still be written, as 0, instead of being dropped.
    c.push_back({"sucessao cbs",
                 teManifPedTransfCredCBSSucessao,
                 [](TInfEvento& e) { Autor(Det(e)); },
                 kAutorHP + QStringLiteral("<indAceitacao>0</indAceitacao>"),
                 {}});
    c.push_back({"previsao de entrega",
                 teAtualizacaoDataPrevisaoEntrega,
                 [](TInfEvento& e) {
                     Autor(Det(e));
                     // Built without a time, and written as a plain date with no offset.
                     Det(e).dPrevEntrega = Dias(2024, 6, 1);
                 },
                 kAutorHP + QStringLiteral("<dPrevEntrega>2024-06-01</dPrevEntrega>"),
                 {}});
    return c;
}

// One event of the type in a batch of its own.
TEventoNFe& Preenche(TEventoNFe& lote, const Caso& caso) {
    lote.idLote = 7;
    lote.Versao = QStringLiteral("1.00");
    // Sets how the offset of the written times is found. The expected details rely on it for their
    // -03:00 and -04:00 endings, so another mode can break many cases at once.
    lote.TimeZoneConf.ModoDeteccao = tzPCN;
    // Adds an event to whatever the batch already holds. Callers pass a new batch, because they
    // read the result from index 0.
    TInfEvento& evento = lote.Evento().New().InfEvento;
    evento.tpAmb = taHomologacao;
    evento.CNPJ = QStringLiteral("11222333000181");
    evento.chNFe = kChave65;
    evento.dhEvento = Dias(2024, 5, 2, 9, 30, 15);
    evento.tpEvento = caso.tipo;
    evento.nSeqEvento = 1;
    // Runs last so that a case can replace the common values set above, as the model 55 EPEC does
    // with the key.
    caso.preenche(evento);
    return lote;
}

// Placeholder signature values: the schema checks the form only.
void AssinaturaFicticia(TEventoNFe& lote) {
    for (int i = 0; i < lote.Evento().Count(); ++i) {
        TSignature& s = lote.Evento()[i].signature;
        // The reference is the event's id with a # in front. Preenche does not set that id, so the
        // batch must have been generated once before this function is called.
        s.SetURI(u'#' + lote.Evento()[i].InfEvento.id);
        s.SetDigestValue(QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAA="));
        s.SetSignatureValue(QStringLiteral("AAAA"));
        s.SetX509Certificate(QStringLiteral("AAAA"));
    }
}

} // namespace

// Exact detail per type, the type's alerts and nothing else.
TEST(EventoDetalhe, GrupoDeCadaTipo) {
    for (const Caso& caso : Casos()) {
        SCOPED_TRACE(caso.nome);
        TEventoNFe lote;
        Preenche(lote, caso);
        // Generation returns true even for the cases that raise alerts; the alerts are checked
        // separately below.
        ASSERT_TRUE(lote.GerarXml());
        const TInfEvento& evento = lote.Evento()[0].InfEvento;
        const QString esperado = QStringLiteral("<detEvento versao=\"1.00\"><descEvento>") +
                                 evento.DescEvento() + QStringLiteral("</descEvento>") +
                                 caso.detalhe + QStringLiteral("</detEvento>");
        // The whole element is compared as text, so the order of the fields, the number formats
        // and any extra element count.
        EXPECT_EQ(TextoDe(lote.XmlEnvio, QStringLiteral("detEvento")), esperado);
        // A working copy: each alert that is accounted for is taken out, and whatever remains at
        // the end is unexpected.
        QStringList outros = lote.ListaDeAlertas();
        // Some published descriptions of the reform events are longer than
        // descEvento's 60 characters: the field writer says so, nothing more.
        if (evento.DescEvento().size() > 60)
            EXPECT_EQ(outros.removeAll(QStringLiteral("TAG:%TAGNIVEL% ID:P19/descEvento() - "
                                                      "Tamanho maior que o máximo permitido [") +
                                       evento.DescEvento() + QStringLiteral("].")),
                      1);
        // Alerts are matched by a fragment, since the full text has more around it. Each match
        // removes one entry, so an alert raised twice would need two entries in the table. The
        // removal is guarded because erasing at the end of the list is not allowed.
        for (const QString& alerta : caso.alertas) {
            const auto achado = std::find_if(outros.begin(), outros.end(),
                                             [&](const QString& a) { return a.contains(alerta); });
            EXPECT_NE(achado, outros.end()) << alerta.toStdString();
            if (achado != outros.end())
                outros.erase(achado);
        }
        // Comparing with an empty list, and not just its size, prints the unexpected alerts when
        // the test fails.
        EXPECT_EQ(outros, QStringList());
    }
}

// The reform events keep their accented descriptions; the cancellation has
// none to lose, and a type outside the table writes no detail at all.
TEST(EventoDetalhe, AcentosETiposSemDetalhe) {
    TEventoNFe lote;
    // No credit item is added: this test looks at the description alone, which is written whether
    // or not the groups are filled.
    Caso caso{"", teSolicApropCredPres, [](TInfEvento& e) { Autor(Det(e)); }, {}, {}};
    Preenche(lote, caso);
    ASSERT_TRUE(lote.GerarXml());
    const QString descricao = lote.Evento()[0].InfEvento.DescEvento();
    // One of the three accented letters is enough. Without this check the comparison below would
    // also pass for a description that had already lost its accents.
    EXPECT_TRUE(descricao.contains(QStringLiteral("é")) ||
                descricao.contains(QStringLiteral("ç")) || descricao.contains(QStringLiteral("ã")))
        << descricao.toStdString();
    EXPECT_TRUE(QString::fromUtf8(lote.XmlEnvio).contains(descricao));

    TEventoNFe outro;
    // Generation must still succeed for this type; the detail is simply absent.
    Caso semDetalhe{"", teEncerramento, [](TInfEvento&) {}, {}, {}};
    Preenche(outro, semDetalhe);
    ASSERT_TRUE(outro.GerarXml());
    EXPECT_FALSE(outro.XmlEnvio.contains("detEvento"));
}

// Lists over their maximum are written whole, with one alert naming the group.
TEST(EventoDetalhe, OcorrenciasAcimaDoMaximo) {
    // Each row goes one over its maximum. The loop bound inside enche, maximo and quantidade are
    // separate numbers and have to be changed together.
    const struct {
        TFisTipoEvento tipo;
        std::function<void(TDetEvento&)> enche;
        QString tag;
        int maximo;
        int quantidade;
    } casos[] = {
        {teConcFinanceira,
         [](TDetEvento& d) {
             for (int i = 0; i < 101; ++i)
                 d.detPag.New().vPag = Currency::DeDouble(1);
         },
         QStringLiteral("detPag"), 100, 101},
        {tePedProrrog1,
         [](TDetEvento& d) {
             for (int i = 0; i < 991; ++i)
                 d.itemPedido.New().numItem = i + 1;
         },
         QStringLiteral("itemPedido"), 990, 991},
        {teSolicApropCredBensServicos,
         [](TDetEvento& d) {
             for (int i = 0; i < 991; ++i)
                 d.gCredito.New().nItem = i + 1;
         },
         QStringLiteral("gCredito"), 990, 991},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.tag.toStdString());
        TEventoNFe lote;
        // The lambda holds c by reference, which works because Preenche runs it within the same
        // pass of the loop.
        Caso caso{"", c.tipo, [&](TInfEvento& e) { c.enche(e.detEvento); }, {}, {}};
        Preenche(lote, caso);
        ASSERT_TRUE(lote.GerarXml());
        // Counts opening tags with and without attributes: detPag appears as <detPag>, itemPedido
        // as <itemPedido followed by a space and numItem. Including the character after the name
        // keeps longer tag names out of the count.
        EXPECT_EQ(QString::fromUtf8(lote.XmlEnvio).count(u'<' + c.tag + u'>') +
                      QString::fromUtf8(lote.XmlEnvio).count(u'<' + c.tag + u' '),
                  c.quantidade);
        // For detPag this gives "ID:#1/detPag() - Número de ocorrências maior que o máximo
        // permitido - Máximo 100".
        const QString alerta = QStringLiteral("ID:#1/") + c.tag +
                               QStringLiteral("() - Número de ocorrências maior que o máximo "
                                              "permitido - Máximo ") +
                               QString::number(c.maximo);
        // Looks for the one text among all alerts; others the sparsely filled items may raise do
        // not matter here.
        EXPECT_TRUE(lote.ListaDeAlertas().join(u'|').contains(alerta))
            << lote.ListaDeAlertas().join(u'|').toStdString();
    }
}

// Every batch, with placeholder signatures, passes the published event
// schema; the batches stay in test-output/events for a look.
TEST(EventoDetalhe, LotesValidosNoEsquema) {
    for (const Caso& caso : Casos()) {
        SCOPED_TRACE(caso.nome);
        TEventoNFe lote;
        Preenche(lote, caso);
        ASSERT_TRUE(lote.GerarXml());
        AssinaturaFicticia(lote);
        // The batch is generated twice on purpose. The first pass gives the event the id that the
        // signature refers to, and this one writes the document again with the signature in it.
        ASSERT_TRUE(lote.GerarXml());
        QString nome = QString::fromUtf8(caso.nome);
        // Each run of characters other than lower-case letters and digits becomes one hyphen, so
        // "ator interessado, dois e nao permite" gives ator-interessado-dois-e-nao-permite. Two
        // names that end up equal would write to the same file.
        nome.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
        const QString arquivo =
            GravaSaida(QStringLiteral("events"),
                       QStringLiteral("lote-") + nome + QStringLiteral(".xml"), lote.XmlEnvio);
        // Needs xmllint on the machine. The schema folder is a string macro that the compiler
        // joins to the file name, so it must be defined as a quoted literal.
        const ResultadoProcesso r =
            Executa(QStringLiteral("xmllint"),
                    {QStringLiteral("--noout"), QStringLiteral("--schema"),
                     QStringLiteral(VELK_SCHEMAS_DIR "/envEvento_v1.00.xsd"), arquivo});
        // xmllint ends with 0 when the document is valid; otherwise its output, shown with the
        // failure, names the offending element.
        EXPECT_EQ(r.codigo, 0) << r.saida.toStdString();
    }
}

// Each written event read back gives the values its detail holds.
TEST(EventoDetalhe, LidoDeVoltaPeloLeitor) {
    for (const Caso& caso : Casos()) {
        SCOPED_TRACE(caso.nome);
        TEventoNFe lote;
        Preenche(lote, caso);
        ASSERT_TRUE(lote.GerarXml());
        TRetEventoNFe r;
        // The reader is given the request itself in place of an answer, so both sides can be
        // compared field by field.
        r.XmlRetorno = lote.XmlEnvio;
        ASSERT_TRUE(r.LerXml());
        const TInfEvento& escrito = lote.Evento()[0].InfEvento;
        const TDetEvento& lido = r.InfEvento.detEvento;
        const TDetEvento& d = escrito.detEvento;
        EXPECT_EQ(r.InfEvento.tpEvento, escrito.tpEvento);
        // The reader keeps the description it found as a field, while the writer derives it
        // through DescEvento, hence the two different names.
        EXPECT_EQ(lido.descEvento, escrito.DescEvento());
        // The comparisons from here on run for every type. Where a case does not use a field, both
        // sides are expected to hold the same default, so a value read into the wrong field shows
        // up as well.
        EXPECT_EQ(lido.xCorrecao, d.xCorrecao);
        EXPECT_EQ(lido.xJust, d.xJust);
        // Autor fills this field even for the financial conciliation events, which do not write
        // it. The text of the batch therefore decides whether there is a value to compare.
        if (lote.XmlEnvio.contains("<cOrgaoAutor>")) {
            EXPECT_EQ(lido.cOrgaoAutor, d.cOrgaoAutor);
        }
        EXPECT_EQ(lido.verAplic, d.verAplic);
        EXPECT_EQ(lido.nProtEvento, d.nProtEvento);
        EXPECT_EQ(lido.dest.UF, d.dest.UF);
        // The reader takes the values from inside dest, where model 55 puts them.
        if (escrito.chNFe == kChave55) {
            EXPECT_EQ(lido.vNF, d.vNF);
            EXPECT_EQ(lido.vICMS, d.vICMS);
        }
        EXPECT_EQ(lido.itemPedido, d.itemPedido);
        EXPECT_EQ(lido.nDoc, d.nDoc);
        EXPECT_EQ(lido.dhEntrega, d.dhEntrega);
        EXPECT_EQ(lido.latGPS, d.latGPS);
        EXPECT_EQ(lido.nTentativa, d.nTentativa);
        // The delivery failure is the event in the table that sets and writes this reason; for the
        // others there is nothing in the document to read it from.
        if (escrito.tpEvento == teInsucessoEntregaNFe) {
            EXPECT_EQ(lido.tpMotivo, d.tpMotivo);
        }
        EXPECT_EQ(lido.detPag, d.detPag);
        // Checked for every type along with gConsumo below: the two lists share one tag, so an
        // item put into the wrong list fails one of these comparisons. The two gPerecimento lists
        // are covered in the same way.
        EXPECT_EQ(lido.gConsumoZFM, d.gConsumoZFM);
        EXPECT_EQ(lido.gPerecimentoForn, d.gPerecimentoForn);
        EXPECT_EQ(lido.gItemNaoFornecido, d.gItemNaoFornecido);
        EXPECT_EQ(lido.gConsumo, d.gConsumo);
        EXPECT_EQ(lido.gPerecimento, d.gPerecimento);
        EXPECT_EQ(lido.gImobilizacao, d.gImobilizacao);
        EXPECT_EQ(lido.gConsumoComb, d.gConsumoComb);
        EXPECT_EQ(lido.gCredito, d.gCredito);
        // Also covers the CBS succession case, whose value was left at its default and written as
        // 0.
        EXPECT_EQ(lido.indAceitacao, d.indAceitacao);
        EXPECT_EQ(lido.dPrevEntrega, d.dPrevEntrega);
        // The item is not compared whole, because its gIBS rate is set in memory but not written.
        // The parts that do reach the document are compared one by one, after making sure the item
        // exists.
        if (escrito.tpEvento == teSolicApropCredPres) {
            ASSERT_EQ(lido.gCredPres.Count(), 1);
            EXPECT_EQ(lido.gCredPres[0].gCBS, d.gCredPres[0].gCBS);
            EXPECT_EQ(lido.gCredPres[0].vBC, d.gCredPres[0].vBC);
        }
        // Limited to the correction letter, since the interested party event sets a text that is
        // replaced on writing.
        if (escrito.tpEvento == teCCe) {
            EXPECT_EQ(lido.xCondUso(), d.xCondUso());
        }
    }
}

// The correction letter of a document signed elsewhere, rebuilt from its
// values: the same infEvento byte for byte, and its signature holds over it.
TEST(EventoDetalhe, CartaDeCorrecaoIgualAoDocumentoAssinado) {
    const QByteArray original =
        LeArquivo(PastaDados() + QStringLiteral("/evento-cce-assinado.xml"));
    // An unreadable or missing sample stops the test here, before empty texts are compared.
    ASSERT_FALSE(original.isEmpty());
    TEventoNFe lote;
    // The batch number lies outside infEvento, so it need not match the signed document. Every
    // value set on the event below does lie inside it and has to.
    lote.idLote = 1;
    lote.Versao = QStringLiteral("1.00");
    lote.TimeZoneConf.ModoDeteccao = tzPCN;
    // The correction text has accents, as in "serviços" and "período". Stripping them would change
    // the signed bytes and so the digest.
    lote.Opcoes().RetirarAcentos = false;
    TInfEvento& e = lote.Evento().New().InfEvento;
    e.tpAmb = taProducao;
    e.CNPJ = QStringLiteral("11028793000173");
    e.chNFe = kChave55;
    e.dhEvento = Dias(2018, 10, 5, 17, 34, 36);
    e.tpEvento = teCCe;
    e.nSeqEvento = 1;
    e.detEvento.xCorrecao = QStringLiteral(
        "Nota 6670 referente a serviços de transportes (Frete) referente ao período da segunda "
        "quinzena de Agosto de 2018.");
    // Leaves the condition of use at the standard text, which must equal the one in the signed
    // document to the byte.
    e.detEvento.SetxCondUso(QString());
    ASSERT_TRUE(lote.GerarXml());
    const QString nosso = TextoDe(lote.XmlEnvio, QStringLiteral("infEvento"));
    const QString deles = TextoDe(original, QStringLiteral("infEvento"));
    // Two empty texts would compare equal, so the sample must really hold the element first.
    ASSERT_FALSE(deles.isEmpty());
    // Not an ASSERT, so after a difference the signature check still runs and the rebuilt file is
    // still written.
    EXPECT_EQ(nosso, deles);

    const QString assinatura = TextoDe(original, QStringLiteral("Signature"));
    // Joins our infEvento with the signature taken from the sample. The root must declare the same
    // namespace, because the canonical form that is digested includes the namespace infEvento
    // inherits. No spaces or line breaks are added between the parts.
    const QByteArray documento =
        (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><evento "
                        "xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\">") +
         nosso + assinatura + QStringLiteral("</evento>"))
            .toUtf8();
    // xmlsec1 reads the document from this file. It has no schema to tell it which attribute is an
    // id, so the call names Id on infEvento; without that the signature's reference would not
    // resolve.
    const QString arquivo =
        GravaSaida(QStringLiteral("events"), QStringLiteral("cce-reconstruida.xml"), documento);
    // The certificate of the document is long expired and from a CA we do not
    // hold: only the signature over our bytes is checked.
    const ResultadoProcesso r =
        Executa(QStringLiteral("xmlsec1"),
                {QStringLiteral("--verify"), QStringLiteral("--insecure"),
                 QStringLiteral("--id-attr:Id"), QStringLiteral("infEvento"), arquivo});
    // Zero means that both the digest of infEvento and the signature value hold; the tool's output
    // is shown otherwise.
    EXPECT_EQ(r.codigo, 0) << r.saida.toStdString();
}
