// How an error of the fiscal component is read: status codes and the
// fragments of the message that choose the rule, in one table.
#include "URegrasNFCe.h"

#include <gtest/gtest.h>

namespace r = regras_nfce;

TEST(RegrasNFCe, TabelaDeErros) {
    // Names for the predicates of regras_nfce, so that a row can list those that must answer true.
    enum Regra {
        Certificado,
        Inutilizado,
        NCM,
        CFOP,
        Cancelada,
        Duplicidade,
        Pagamento,
        IE,
        Retenta,
        Contingencia,
        SemResposta,
        Nenhuma
    };
    // A row is complete: a rule it does not list must answer false. Several rules are tried both
    // by status code with an empty message and by a message fragment with code 0, as with 778 and
    // "Informado NCM inexistente", so either one must be enough. The connection errors differ by
    // number: 12002, 12030 and 12031 set all three connection rules, 12007 leaves out SemResposta
    // because the server name was never resolved, and 12175 sets Contingencia alone.
    const struct {
        int cStat;
        const char* mensagem;
        bool tempoEsgotado;
        std::initializer_list<Regra> regras;
    } casos[] = {
        {0, "Certificado Série: \"AB\" não encontrado", false, {Certificado}},
        {0, "Data de Validade do Certificado já expirou: 01/01/2025", false, {Certificado}},
        {206, "Rejeição: qualquer", false, {Inutilizado}},
        {0, "Rejeição: NF-e já está inutilizada na Base de dados da SEFAZ", false, {Inutilizado}},
        {778, "", false, {NCM}},
        {0, "Rejeição: Informado NCM inexistente", false, {NCM}},
        {386, "", false, {CFOP}},
        {0, "Rejeição: CFOP não permitido para CSOSN informado", false, {CFOP}},
        {0, "Rejeição: NFC-e com CFOP inválido", false, {CFOP}},
        {218, "", false, {Cancelada}},
        {0, "Rejeição: NF-e já está cancelada na base de dados da SEFAZ", false, {Cancelada}},
        {539, "", false, {Duplicidade}},
        {865, "", false, {Pagamento}},
        {866, "", false, {Pagamento}},
        {869, "", false, {Pagamento}},
        {230, "", false, {IE}},
        {0, "Rejeição: IE do emitente não cadastrada", false, {IE}},
        {0, "Connection Time Out", true, {Retenta, Contingencia, SemResposta}},
        {0, "Erro: 12002 - TimeOut de Requisição", false, {Retenta, Contingencia, SemResposta}},
        {0,
         "Erro: 12030 - A conexão com o servidor foi redefinida",
         false,
         {Retenta, Contingencia, SemResposta}},
        {204, "Rejeição: Duplicidade [12030]", false, {Contingencia}},
        {0,
         "Erro: 12031 - A conexão com o servidor foi redefinida",
         false,
         {Retenta, Contingencia, SemResposta}},
        {0,
         "Erro: 12007 - O nome do servidor não pode ser resolvido",
         false,
         {Retenta, Contingencia}},
        {0, "Erro: 12175 - Falha no handshake TLS com o servidor", false, {Contingencia}},
        // A server error past the connection may hide a request the authority
        // took; a client error (4xx) or a refused connection never reached it.
        {0, "Erro Interno: 0\r\nErro HTTP: 504\r\nURL: https://sefaz/ws", false, {SemResposta}},
        {0, "Erro Interno: 0\r\nErro HTTP: 500\r\nURL: https://sefaz/ws", false, {SemResposta}},
        {0, "Erro Interno: 0\r\nErro HTTP: 404\r\nURL: https://sefaz/ws", false, {}},
        {0, "Erro Interno: 12029\r\nErro HTTP: 0\r\nURL: https://sefaz/ws", false, {}},
        {0, "Erro: 12029 - Conexão com o Servidor falhou", false, {}},
        {204, "Rejeição: Duplicidade de NF-e", false, {}},
    };
    for (const auto& c : casos) {
        // The messages carry accents, so they are decoded as UTF-8; a Latin-1 reading would break
        // fragments such as "já está inutilizada".
        const QString m = QString::fromUtf8(c.mensagem);
        SCOPED_TRACE(c.mensagem);
        // Added to the message because rows such as 865, 866 and 869 have an empty one and could
        // not be told apart in a failure.
        SCOPED_TRACE(c.cStat);
        // Whether the row lists the rule; an empty list makes every rule expected false.
        const auto tem = [&](Regra regra) {
            for (const Regra x : c.regras)
                if (x == regra)
                    return true;
            return false;
        };
        // All eleven predicates run on each row, so a fragment that is too broad fails on the rows
        // of other rules as well as on its own.
        EXPECT_EQ(r::ErroCertificado(m), tem(Certificado));
        EXPECT_EQ(r::NumeroInutilizado(c.cStat, m), tem(Inutilizado));
        EXPECT_EQ(r::NCMInexistente(c.cStat, m), tem(NCM));
        EXPECT_EQ(r::CFOPRecusado(c.cStat, m), tem(CFOP));
        EXPECT_EQ(r::NotaCancelada(c.cStat, m), tem(Cancelada));
        // Goes by the code alone, so 204, also a duplicate by its text, must not match; the rule
        // belongs to 539.
        EXPECT_EQ(r::DuplicidadeOutraChave(c.cStat), tem(Duplicidade));
        EXPECT_EQ(r::PagamentoRecusado(c.cStat), tem(Pagamento));
        EXPECT_EQ(r::IERecusada(c.cStat, m), tem(IE));
        // This rule and the next get no status code and must judge by the text and the time-out
        // flag. The row with 204 and "[12030]" tells them apart: the bare number is enough for
        // contingency but not for a retry.
        EXPECT_EQ(r::FalhaConexaoRetentavel(m, c.tempoEsgotado), tem(Retenta));
        EXPECT_EQ(r::FalhaConexaoContingencia(m, c.tempoEsgotado), tem(Contingencia));
        // Here the code does count: the same 204 row holds an answer from the authority, so it
        // must not pass for a request left without one, although its text names 12030.
        EXPECT_EQ(r::EnvioSemResposta(c.cStat, m, c.tempoEsgotado), tem(SemResposta));
    }
}

// The key and the protocol named in the reason of a duplicate: from 7 and 58
// characters after its first "[".
TEST(RegrasNFCe, ChaveEProtocoloDoMotivo) {
    // Must have exactly 44 digits, because the text after it in the reason is found by fixed
    // distance and not by searching for a label.
    const QString chave = QStringLiteral("31250311222333000181650010000009991000000017");
    const QString motivo = QStringLiteral("Rejeição: Duplicidade de NF-e, com diferença na Chave "
                                          "de Acesso [chNFe:") +
                           chave + QStringLiteral("][nProt:131250000000999]");
    // "[chNFe:" is seven characters long, so the key starts seven places after the bracket and
    // runs for 44.
    EXPECT_EQ(r::ChaveDoMotivo(motivo), chave);
    EXPECT_EQ(r::ProtocoloDoMotivo(motivo), QStringLiteral(":13125000000099"));
    // Without a bracket, or with too little text after it, the result is empty. QString() equals
    // any empty string, so a null and an empty result both pass.
    EXPECT_EQ(r::ChaveDoMotivo(QStringLiteral("Rejeição: sem colchete")), QString());
    EXPECT_EQ(r::ProtocoloDoMotivo(QStringLiteral("[curto]")), QString());
}

// A kept contingency document is made again only when the authority refused
// what it says (its schema, a rule on its fields): not for an answer of the
// service, of the message or its transmitter, of a certificate, of what the
// authority holds under the key or the number, nor a connection failure.
TEST(RegrasNFCe, DocumentoGuardadoRecusado) {
    // A row has one of three outcomes: refused for its content, already authorised, or neither;
    // none expects both. Wording cannot decide, since 225 and 242 both speak of a schema failure,
    // yet the first concerns the document and the second the message header. Nor can a range of
    // codes: 213 and 214 are not refusals of the document, while 215 is. The rows with code 0
    // never count as a refusal.
    const struct {
        int cStat;
        const char* mensagem;
        bool tempoEsgotado;
        bool recusado;
        bool jaAutorizada;
    } casos[] = {
        {778, "Rejeição: Informado NCM inexistente", false, true, false},
        {865, "Rejeição: Total dos pagamentos menor que o total da nota", false, true, false},
        {225, "Rejeição: Falha no Schema XML da NFe", false, true, false},
        {204, "Rejeição: Duplicidade de NF-e", false, false, true},
        {539, "Rejeição: Duplicidade de NF-e, com diferença na Chave de Acesso", false, false,
         false},
        {206, "Rejeição: NF-e já está inutilizada", false, false, false},
        {218, "Rejeição: NF-e já está cancelada", false, false, false},
        {108, "Serviço Paralisado Momentaneamente (curto prazo)", false, false, false},
        {0, "Erro: 12002 - Tempo esgotado", false, false, false},
        {0, "", true, false, false},
        {0, "Certificado Série: \"AB\" não encontrado", false, false, false},
        {0, "Erro interno qualquer", false, false, false},
        // Content: schema and rules on the document's fields.
        {215, "Rejeição: Falha no schema XML", false, true, false},
        {207, "Rejeição: CNPJ do emitente inválido", false, true, false},
        {228, "Rejeição: Data de Emissão muito atrasada", false, true, false},
        {230, "Rejeição: IE do emitente não cadastrada", false, true, false},
        {252, "Rejeição: Ambiente informado diverge do Ambiente de recebimento", false, true,
         false},
        {386, "Rejeição: CFOP não permitido para CSOSN", false, true, false},
        {610, "Rejeição: Total da NF difere do somatório dos Valores compõe o valor Total da NF",
         false, true, false},
        {869, "Rejeição: Valor do troco incorreto", false, true, false},
        // The service.
        {109, "Serviço Paralisado sem Previsão", false, false, false},
        {656, "Rejeição: Consumo Indevido", false, false, false},
        {678, "Rejeição: Uso Indevido", false, false, false},
        {999, "Rejeição: Erro não catalogado", false, false, false},
        // The message and its transmitter.
        {214, "Rejeição: Tamanho da mensagem excedeu o limite estabelecido", false, false, false},
        {239, "Rejeição: Cabeçalho - Versão do arquivo XML não suportada", false, false, false},
        {242, "Rejeição: Cabeçalho - Falha no Schema XML", false, false, false},
        {243, "Rejeição: XML Mal Formado", false, false, false},
        {402, "Rejeição: XML da área de dados com codificação diferente de UTF-8", false, false,
         false},
        {410, "Rejeição: UF informada no campo cUF não é atendida pelo Web Service", false, false,
         false},
        {516, "Rejeição: Falha no schema XML – inexiste a tag raiz esperada", false, false, false},
        {545, "Rejeição: Falha no schema XML – versão informada no versaoDados", false, false,
         false},
        {588, "Rejeição: Não é permitida a presença de caracteres de edição", false, false, false},
        // Certificates, and the issuer's enabling.
        {203, "Rejeição: Emissor não habilitado para emissão da NF-e", false, false, false},
        {213, "Rejeição: CNPJ-Base do Emitente difere do CNPJ-Base do Certificado Digital", false,
         false, false},
        {244, "Rejeição: CNPJ do Certificado Digital difere do CNPJ da Matriz", false, false,
         false},
        {280, "Rejeição: Certificado Transmissor inválido", false, false, false},
        {286, "Rejeição: Certificado Transmissor erro no acesso a LCR", false, false, false},
        {291, "Rejeição: Certificado Assinatura Data Validade", false, false, false},
        {299, "Rejeição: XML da área de cabeçalho com codificação diferente de UTF-8", false, false,
         false},
        // What the authority holds: use denied.
        {110, "Uso Denegado", false, false, false},
        {205, "Rejeição: NF-e está denegada na base de dados da SEFAZ", false, false, false},
        {301, "Uso Denegado: Irregularidade fiscal do emitente", false, false, false},
        {302, "Uso Denegado: Irregularidade fiscal do destinatário", false, false, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.mensagem);
        const QString m = QString::fromUtf8(c.mensagem);
        // Takes the same three inputs as the connection rules, so that a time-out with no code and
        // no text can be told from a refusal.
        EXPECT_EQ(r::DocumentoRecusado(c.cStat, m, c.tempoEsgotado), c.recusado) << c.cStat;
        // True for 204 alone in this table. 539 is a duplicate too, but with a different key, so
        // it does not show that this document was authorised.
        EXPECT_EQ(r::JaAutorizada(c.cStat), c.jaAutorizada) << c.cStat;
    }
}

// The justification of an offline document: 15 to 256 characters of text the
// layout takes (Latin-1, no control characters, no outer blanks).
TEST(RegrasNFCe, JustificativaContingencia) {
    // The default text has 27 characters, so it meets the minimum of 15 by itself and also when a
    // short reason is added to it.
    const QString padrao = QStringLiteral("Sem comunicacao com a SEFAZ");
    // A blank reason gives the default text. "Erro: 12002" has 11 characters, under the minimum,
    // so it is put after the default and a colon, 40 in all. Line breaks become a single blank,
    // and characters outside Latin-1 are dropped along with the double blank they would leave,
    // while the accents of "Rejeição" stay. A reason of 300 characters is cut to 256.
    const struct {
        QString motivo;
        QString justificativa;
    } casos[] = {
        {QString(), padrao},
        {QStringLiteral("  \r\n "), padrao},
        {QStringLiteral("Erro: 12002"), padrao + QStringLiteral(": Erro: 12002")},
        {QStringLiteral("Rejeição: Informado NCM inexistente\r\rLinha"),
         QStringLiteral("Rejeição: Informado NCM inexistente Linha")},
        {QStringLiteral("Falha “aspas” de fora ✓ do Latin-1 na mensagem"),
         QStringLiteral("Falha aspas de fora do Latin-1 na mensagem")},
        {QString(300, u'x'), QString(256, u'x')},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.motivo.toStdString());
        const QString j = r::JustificativaContingencia(c.motivo);
        EXPECT_EQ(j, c.justificativa);
        // The limits are checked apart from the expected text, so a new row whose expectation is
        // itself too short or too long still fails.
        EXPECT_GE(j.size(), 15);
        EXPECT_LE(j.size(), 256);
    }
}
