/*
 * Supplies the texts and the computed values of the event classes. One switch over the event type
 * holds both the description and the printed text. DescEvento reads it for the event it is called
 * on, while the static DescricaoTipoEvento takes any type and needs no event. The rest fills in
 * defaults: a standard text when the conditions of use are set empty, and an authority code taken
 * from the access key when none is stored. No getter changes the event, so each result follows the
 * current tpEvento, chNFe and stored code.
 */
#include "UFisInfEvento.h"

namespace velk {

namespace {

// Both pointers refer to string literals, which live as long as the program, so the struct can be
// returned by value and nothing is freed.
struct TextosEvento {
    const char* descricao; // DescEvento; empty for a type without one
    const char* impressao; // printed text; null: the same as the description
};

// The two texts are kept apart because they can differ in more than capitals: teCancGenerico has
// "Cancelamento de Evento" and "Evento de Cancelamento". The literals hold accented characters,
// and the callers decode them as UTF-8, so this source must stay in that encoding.
TextosEvento Textos(TFisTipoEvento tipo) {
    switch (tipo) {
    case teCCe:
        return {"Carta de Correcao", "CARTA DE CORREÇÃO ELETRÔNICA"};
    case teCancelamento:
        return {"Cancelamento", "CANCELAMENTO DE NF-e"};
    case teManifDestConfirmacao:
        return {"Confirmacao da Operacao", "CONFIRMAÇÃO DA OPERAÇÃO"};
    case teManifDestCiencia:
        return {"Ciencia da Operacao", "CIÊNCIA DA OPERAÇÃO"};
    case teManifDestDesconhecimento:
        return {"Desconhecimento da Operacao", "DESCONHECIMENTO DA OPERAÇÃO"};
    case teManifDestOperNaoRealizada:
        return {"Operacao nao Realizada", "OPERAÇÃO NÃO REALIZADA"};
    case teEPECNFe:
    case teEPEC:
        return {"EPEC", nullptr};
    // Both values share one text, as do several groups below, so a description alone cannot be
    // turned back into a single type.
    case tePedProrrog1:
    case tePedProrrog2:
        return {"Pedido de Prorrogacao", nullptr};
    case teCanPedProrrog1:
    case teCanPedProrrog2:
        return {"Cancelamento de Pedido de Prorrogacao", nullptr};
    case teCancSubst:
        return {"Cancelamento por substituicao", nullptr};
    case teComprEntregaNFe:
        return {"Comprovante de Entrega da NF-e", nullptr};
    case teCancComprEntregaNFe:
        return {"Cancelamento Comprovante de Entrega da NF-e", nullptr};
    case teAtorInteressadoNFe:
        return {"Ator interessado na NF-e", nullptr};
    case teInsucessoEntregaNFe:
        return {"Insucesso na Entrega da NF-e", nullptr};
    case teCancInsucessoEntregaNFe:
        return {"Cancelamento Insucesso na Entrega da NF-e", nullptr};
    case teConcFinanceira:
        return {"ECONF", nullptr};
    case teCancConcFinanceira:
        return {"Cancelamento Conciliação Financeira", nullptr};
    case teCancGenerico:
        return {"Cancelamento de Evento", "Evento de Cancelamento"};
    case tePagIntegLibCredPresAdq:
        return {"Informação de efetivo pagamento integral para liberar crédito presumido do "
                "adquirente",
                nullptr};
    case teImporALCZFM:
        return {"Importação em ALC/ZFM não convertida em isenção", nullptr};
    case tePerecPerdaRouboFurtoTranspContratFornec:
        return {"Perecimento, perda, roubo ou furto durante o transporte contratado pelo "
                "fornecedor",
                nullptr};
    case teFornecNaoRealizPagAntec:
        return {"Fornecimento não realizado com pagamento antecipado", nullptr};
    case teSolicApropCredPres:
        return {"Solicitação de Apropriação de crédito presumido", nullptr};
    case teDestItemConsPessoal:
        return {"Destinação de item para consumo pessoal", nullptr};
    case tePerecPerdaRouboFurtoTranspContratAqu:
        return {"Perecimento, perda, roubo ou furto durante o transporte contratado pelo "
                "adquirente",
                nullptr};
    case teAceiteDebitoApuracaoNotaCredito:
        return {"Aceite de débito na apuração por emissão de nota de crédito", nullptr};
    case teImobilizacaoItem:
        return {"Imobilização de Item", nullptr};
    case teSolicApropCredCombustivel:
        return {"Solicitação de Apropriação de Crédito de Combustível", nullptr};
    case teSolicApropCredBensServicos:
        return {"Solicitação de Apropriação de Crédito para bens e serviços que dependem de "
                "atividade do adquirente",
                nullptr};
    case teManifPedTransfCredIBSSucessao:
        return {"Manifestação sobre Pedido de Transferência de Crédito de IBS em Operação de "
                "Sucessão",
                nullptr};
    case teManifPedTransfCredCBSSucessao:
        return {"Manifestação sobre Pedido de Transferência de Crédito de CBS em Operação de "
                "Sucessão",
                nullptr};
    case teAtualizacaoDataPrevisaoEntrega:
        return {"Atualização da Data de Previsão de Entrega", "Não Definido"};
    case teEncerramento:
        return {"Encerramento", "ENCERRAMENTO"};
    case teInclusaoCondutor:
        return {"Inclusao Condutor", "INCLUSAO CONDUTOR"};
    case teMultiModal:
        return {"Registro Multimodal", "REGISTRO MULTIMODAL"};
    case teRegistroPassagem:
        return {"Registro de Passagem", "REGISTRO DE PASSAGEM"};
    case teRegistroPassagemBRId:
        return {"Registro de Passagem BRId", "REGISTRO DE PASSAGEM BRId"};
    case teRegistroCTe:
        return {"CT-e Autorizado para NF-e", nullptr};
    case teRegistroPassagemNFeCancelado:
        return {"Registro de Passagem para NF-e Cancelado", nullptr};
    case teRegistroPassagemNFeRFID:
        return {"Registro de Passagem para NF-e RFID", nullptr};
    case teCTeCancelado:
        return {"CT-e Cancelado", nullptr};
    case teMDFeCancelado:
    case teMDFeCancelado2:
        return {"MDF-e Cancelado", nullptr};
    case teVistoriaSuframa:
        return {"Vistoria SUFRAMA", nullptr};
    case teEventoFiscoPP1:
    case teEventoFiscoPP2:
    case teEventoFiscoCPP1:
    case teEventoFiscoCPP2:
        return {"Evento Fisco", nullptr};
    case teRegistroPassagemNFe:
        return {"Registro de Passagem NF-e", "REGISTRO DE PASSAGEM NF-e"};
    case teConfInternalizacao:
        return {"Confirmacao de Internalizacao da Mercadoria na SUFRAMA", nullptr};
    case teCTeAutorizado:
        return {"CT-e Autorizado", nullptr};
    case teMDFeAutorizado:
    case teMDFeAutorizado2:
        return {"MDF-e Autorizado", nullptr};
    case teComprEntrega:
        return {"Comprovante de Entrega do CT-e", nullptr};
    // A type added to the enum without a case here ends up in this branch: its description is
    // empty, yet it still has something to print. The default also keeps compilers from warning
    // about the missing case.
    default:
        return {"", "Não Definido"};
    }
}

} // namespace

// The string is built on the first call and kept until the program ends, so the returned reference
// stays valid. The literal pieces join into one line without breaks, which is why each piece but
// the last ends in a space.
const QString& TDetEvento::CondicaoDeUsoPadrao() {
    static const QString texto = QStringLiteral(
        "A Carta de Correcao e disciplinada pelo paragrafo 1o-A do art. 7o do Convenio S/N, de 15 "
        "de dezembro de 1970 e pode ser utilizada para regularizacao de erro ocorrido na emissao "
        "de documento fiscal, desde que o erro nao esteja relacionado com: I - as variaveis que "
        "determinam o valor do imposto tais como: base de calculo, aliquota, diferenca de preco, "
        "quantidade, valor da operacao ou da prestacao; II - a correcao de dados cadastrais que "
        "implique mudanca do remetente ou do destinatario; III - a data de emissao ou de saida.");
    return texto;
}

// Null and zero-length strings both select the standard text, but a string of blanks is stored as
// given. Until this is called xCondUso stays empty, because the default is applied here and not at
// construction.
void TDetEvento::SetxCondUso(const QString& valor) {
    FxCondUso = valor.isEmpty() ? CondicaoDeUsoPadrao() : valor;
}

// Zero means "not stored", so SetcOrgao(0) brings back the value derived from the key. With
// nothing stored, a chNFe starting with "35" gives 35.
int TInfEvento::cOrgao() const {
    if (FcOrgao != 0)
        return FcOrgao;
    // An empty key, or one whose first two characters are not a number, fails the conversion and
    // gives 0.
    bool ok = false;
    const int prefixo = chNFe.left(2).toInt(&ok);
    return ok ? prefixo : 0;
}

// The text follows tpEvento and not detEvento.descEvento, so what was read from a document has no
// influence on it.
QString TInfEvento::DescEvento() const {
    return QString::fromUtf8(Textos(tpEvento).descricao);
}

// The code does not come from the switch in Textos, so a new event type has to be added to both
// places.
QString TInfEvento::TipoEvento() const {
    // Empty for a value outside the code table.
    return TipoEventoParaCodigo(tpEvento);
}

QString TInfEvento::DescricaoTipoEvento(TFisTipoEvento tipo) {
    const TextosEvento t = Textos(tipo);
    // A null printed text falls back to the description: tePedProrrog1 prints "Pedido de
    // Prorrogacao", whereas teCCe has its own text and prints "CARTA DE CORREÇÃO ELETRÔNICA". Only
    // null triggers this; an empty literal would print as empty.
    return QString::fromUtf8(t.impressao ? t.impressao : t.descricao);
}

} // namespace velk
