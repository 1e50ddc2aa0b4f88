#pragma once
// A tax authority on 127.0.0.1 for the tests: HTTPS that demands a client
// certificate of the test CA, SOAP 1.2 for the layout 4.00 services (status,
// authorisation (plain or zipped batch), receipt query, consultation, number
// voiding, events, registry query, CSC administration, national distribution).
// Every request is
// recorded with its envelope checked and its message validated against the
// published schemas; the answers follow scripted scenarios (codes, HTTP
// errors, a hang, a broken envelope) and, where nothing is scripted, what a
// real authority would say: it remembers the documents it authorised, the
// batches it received, the events it registered and the numbers it voided,
// and distributes documents and events to their issuer and recipient. Before
// it authorises a document it applies the authority's business rules
// (RegraSefaz) and rejects what breaks one of them with the authority's code
// and text; like the authority it refuses a key or a number it already holds
// (204, 539) or voided (206), a repeated event (573), the cancellation of a
// document it never authorised (217) and the voiding of a used number (241)
// or of a range voided before (563, 256).
#include "CertificadoTeste.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <vector>

namespace velk::teste {

enum class ServicoSefaz {
    StatusServico,
    Autorizacao,
    RetAutorizacao,
    ConsultaProtocolo,
    Inutilizacao,
    RecepcaoEvento,
    ConsultaCadastro,
    AdministrarCSC,
    // National service ("AN" section of the table): documents and events
    // addressed to a CNPJ or CPF.
    DistribuicaoDFe,
};

struct CenarioSefaz {
    enum Tipo {
        Resposta,           // the service's answer with the codes below
        ErroHttp,           // an HTTP error status with a SOAP fault
        Travamento,         // no answer before `atraso` has passed
        EnvelopeMalformado, // status 200 with a cut-off envelope
        CorpoFixo,          // `corpo` as it is, status 200
    };
    Tipo tipo = Resposta;
    // Status of the answer (0: what the authority would say). For the
    // authorisation 104 carries the document's protocol, 103 a receipt number.
    int cStat = 0;
    QString xMotivo; // empty: the usual text of the code
    // Status of each document's protocol (authorisation, receipt query) or of
    // each event (0: 100 and 135, that is authorised and registered).
    int cStatItem = 0;
    QString xMotivoItem;
    int statusHttp = 500;
    std::chrono::milliseconds atraso{0};
    QByteArray corpo;

    static CenarioSefaz Codigo(int cStat, int cStatItem = 0);
    static CenarioSefaz Http(int status);
    static CenarioSefaz Trava(std::chrono::milliseconds tempo);
    static CenarioSefaz Malformado();
    static CenarioSefaz Fixo(const QByteArray& corpo);
};

// The business rules the fake applies to every document it would authorise.
// All are on; a test that must send a document breaking one switches that
// one off (SefazFalsa::desliga).
enum class RegraSefaz {
    ChaveDeAcesso,           // the key is the document's fields, its check digit right (502, 253)
    UFDoEmitente,            // the key's state is the issuer's (247)
    CNPJDoEmitente,          // check digits of the issuer's CNPJ (207)
    CodigoNumerico,          // cNF neither trivial nor the number (897)
    Contingencia,            // dhCont and xJust exactly in contingency (556, 557)
    DocumentoDoDestinatario, // check digits of the recipient's CNPJ (208) or CPF (237)
    OperacaoNFCe,   // NFC-e: internal, final consumer, present, DANFE NFC-e, CFOP 5, no freight
    GTIN,           // cEAN and cEANTrib: "SEM GTIN" or a GTIN with its check digit (611, 612)
    ValorDoItem,    // vProd = qCom x vUnCom and qTrib x vUnTrib (629, 630)
    TotaisDoICMS,   // every ICMSTot field the sum of the items (531-538, 564, ...)
    TotalDaNota,    // vNF as the layout composes it (610)
    TotaisDoIBSCBS, // IBSCBSTot the sums of the items' IBS and CBS
    Pagamento,      // NFC-e: payments present, enough, change the excess (769, 865, 866, 869)
    QRCode,         // NFC-e: QR code present, of this authority, equal to the document (394-398)
};

struct RequisicaoSefaz {
    ServicoSefaz servico = ServicoSefaz::StatusServico;
    QString caminho;
    QByteArray envelope;     // the body as received
    QByteArray tipoConteudo; // Content-Type
    QByteArray soapAction;   // SOAPAction header, quotes included
    QString assuntoCertificado;
    QString erroEnvelope; // empty when the SOAP 1.2 envelope and its body element were right
    // Local name of the element inside the SOAP body.
    QString elementoCorpo;
    QString elemento;    // local name of the message inside nfeDadosMsg
    QByteArray mensagem; // that message, as sent
    // Empty when the message is valid against its schema; for the messages
    // without a published schema at hand, when the fields the fake checks are right.
    QString erroSchema;
};

class SefazFalsa {
public:
    // Listens at once (on `porta` of 127.0.0.1, or on a free port when it is
    // 0); the client certificate must be issued by `ac`.
    explicit SefazFalsa(const AcTeste& ac, int porta = 0);
    ~SefazFalsa();
    SefazFalsa(const SefazFalsa&) = delete;
    SefazFalsa& operator=(const SefazFalsa&) = delete;

    QString url(ServicoSefaz servico) const;
    // PEM of the CA that issued the server certificate.
    QString caminhoAc() const;
    // A services table whose section for the model, state and environment
    // sends every service here (no namespace or action sections: the standard
    // names apply), with QR-code and consultation addresses of its own; the
    // national distribution goes in the section "NFe_AN_" + environment, the
    // only model the national service serves.
    QStringList TabelaServicos(const QString& modelo = QStringLiteral("NFCe"),
                               const QString& uf = QStringLiteral("SP"),
                               bool producao = false) const;

    // The answer of a service from now on.
    void define(ServicoSefaz servico, const CenarioSefaz& cenario);
    // The next answer of a service, once; several queue up.
    void enfileira(ServicoSefaz servico, const CenarioSefaz& cenario);

    std::vector<RequisicaoSefaz> requisicoes() const;
    std::vector<RequisicaoSefaz> requisicoes(ServicoSefaz servico) const;
    // The protNFe the authority gave a key; empty when none.
    QByteArray protocolo(const QString& chave) const;
    // Every key it authorised, in key order.
    QStringList chavesAutorizadas() const;
    // Whether it registered the cancellation of that key.
    bool cancelada(const QString& chave) const;
    // Whether it voided that number of the issuer (CNPJ), model and series.
    bool inutilizada(const QString& cnpj, const QString& modelo, int serie, qint64 numero) const;

    // For a stand-in that outlives its process: keeps what it authorised,
    // cancelled and voided, and its protocol counter, in `arquivo` from now
    // on. It takes over what the file holds, then writes the file anew after
    // every change (a new file beside it, synced, renamed over it). A file it
    // cannot read as its own is moved aside, to the same name followed by
    // ".danificado-" and the time, with a warning, and the counter then moves
    // past any number it may have given. Throws std::runtime_error when the
    // file can be neither read nor set aside, or not written.
    void guardaEstadoEm(const QString& arquivo);
    // The next answer that changes what it keeps (an authorisation, a
    // registered event, a voiding) leaves only after `tempo` (at most
    // ServidorHttpsFalso::AtrasoMaximo), once, what it recorded already kept:
    // the client's end between the authority's record and its answer. Says
    // "resposta gravada retida por N ms" on the standard error when it holds.
    void seguraProximaGravada(std::chrono::milliseconds tempo);

    // Switches one business rule off for the documents sent from now on, for
    // a test that must have a document breaking it authorised. One rule per
    // authority: a second, different one is refused (std::logic_error).
    void desliga(RegraSefaz regra);
    // The QR-code and consultation addresses of the tables of TabelaServicos,
    // by environment; the QR code of a document must carry the first.
    QString urlQRCode(bool producao = false) const;
    QString urlConsulta(bool producao = false) const;

    // The usual text of a status code ("Serviço em Operação" for 107).
    static QString Motivo(int cStat);
    // Schema file of the answer message of a service (for the tests that check
    // what the fake says).
    static QString EsquemaResposta(ServicoSefaz servico);
    // The message inside nfeResultMsg of an answer envelope.
    static QByteArray MensagemDaResposta(const QByteArray& envelope);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace velk::teste
