/*
 * Answers the SOAP 1.2 requests of nine electronic-invoice services in place of the tax authority,
 * so that a client can be tested against it. A table ties each service to its path, message
 * element and schema; the constructor routes those paths to Impl::Atende, which records the
 * request, checks envelope and message, takes the next scripted scenario and hands over to the
 * service's own answer builder. The builders share one memory of protocols, batches, events,
 * voided ranges and distributed documents, so an authorisation shows up in later queries,
 * duplicates and distributions. One mutex covers that memory for the whole of a request, and the
 * Impl methods under Atende expect it to be held. When a state file is set, a change is written to
 * disk before the answer leaves.
 */
#include "SefazFalsa.h"

#include "RegrasSefaz.h"
#include "ServidorHttpsFalso.h"
#include "URelogio.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <unistd.h>
#include <zlib.h>

namespace velk::teste {

namespace {

const QByteArray kSoap12 = QByteArrayLiteral("http://www.w3.org/2003/05/soap-envelope");
const QByteArray kNFe = QByteArrayLiteral("http://www.portalfiscal.inf.br/nfe");
// Prefix of the body namespaces: with DadosServico::wsdl appended it gives the namespace a
// request's nfeDadosMsg must have, and the one Envelope puts on the answer.
const QByteArray kWsdl = QByteArrayLiteral("http://www.portalfiscal.inf.br/nfe/wsdl/");
// Sent with the answers. Incoming requests are held to the media type alone, so another charset or
// extra parameters after it are accepted.
const QByteArray kTipoSoap = QByteArrayLiteral("application/soap+xml; charset=utf-8");
const QString kVerAplic = QStringLiteral("SEFAZ-FALSA-4.00");

// One row per service. A null `esquema` sends the message to Campos instead of the schema
// validator, and `chaveTabela` is the key under which TabelaServicos lists the address.
struct DadosServico {
    ServicoSefaz servico;
    const char* caminho;
    const char* wsdl;     // after ".../nfe/wsdl/"
    const char* elemento; // message inside nfeDadosMsg
    const char* esquema;
    const char* esquemaResposta;
    const char* chaveTabela;
    bool nacional; // in the "AN" section of the table
};

// Read in three places: Dados looks rows up, the constructor registers a handler per row, and
// TabelaServicos prints a line per row in this order. A new service needs its row here and a case
// in Atende's switch; without the case it would be answered with an envelope that holds no
// message.
const DadosServico kServicos[] = {
    {ServicoSefaz::StatusServico, "/ws/NFeStatusServico4.asmx", "NFeStatusServico4", "consStatServ",
     "consStatServ_v4.00.xsd", "retConsStatServ_v4.00.xsd", "NFeStatusServico_4.00", false},
    {ServicoSefaz::Autorizacao, "/ws/NFeAutorizacao4.asmx", "NFeAutorizacao4", "enviNFe",
     "enviNFe_v4.00.xsd", "retEnviNFe_v4.00.xsd", "NFeAutorizacao_4.00", false},
    {ServicoSefaz::RetAutorizacao, "/ws/NFeRetAutorizacao4.asmx", "NFeRetAutorizacao4",
     "consReciNFe", "consReciNFe_v4.00.xsd", "retConsReciNFe_v4.00.xsd", "NFeRetAutorizacao_4.00",
     false},
    {ServicoSefaz::ConsultaProtocolo, "/ws/NFeConsultaProtocolo4.asmx", "NFeConsultaProtocolo4",
     "consSitNFe", "consSitNFe_v4.00.xsd", "retConsSitNFe_v4.00.xsd", "NFeConsultaProtocolo_4.00",
     false},
    {ServicoSefaz::Inutilizacao, "/ws/NFeInutilizacao4.asmx", "NFeInutilizacao4", "inutNFe",
     "inutNFe_v4.00.xsd", "retInutNFe_v4.00.xsd", "NFeInutilizacao_4.00", false},
    {ServicoSefaz::RecepcaoEvento, "/ws/NFeRecepcaoEvento4.asmx", "NFeRecepcaoEvento4", "envEvento",
     "envEvento_v1.00.xsd", "retEnvEvento_v1.00.xsd", "RecepcaoEvento_4.00", false},
    // No published schema of these messages is at hand: their fields are checked.
    {ServicoSefaz::ConsultaCadastro, "/ws/CadConsultaCadastro4.asmx", "CadConsultaCadastro4",
     "ConsCad", nullptr, nullptr, "NfeConsultaCadastro_4.00", false},
    {ServicoSefaz::AdministrarCSC, "/ws/CscNFCe.asmx", "CscNFCe", "admCscNFCe", nullptr, nullptr,
     "AdministrarCSCNFCe_1.00", false},
    {ServicoSefaz::DistribuicaoDFe, "/ws/NFeDistribuicaoDFe.asmx", "NFeDistribuicaoDFe",
     "distDFeInt", nullptr, nullptr, "NFeDistribuicaoDFe_1.01", true},
};

// A linear search that returns a reference into the static table, so the result stays valid for
// the life of the program.
const DadosServico& Dados(ServicoSefaz servico) {
    for (const DadosServico& d : kServicos)
        if (d.servico == servico)
            return d;
    // Reached when an enum value has no row, which is a programming mistake and not something a
    // request can cause, since requests arrive through paths taken from the same table.
    throw std::logic_error("serviço desconhecido");
}

// The deleters below let unique_ptr release libxml2 objects with the library's matching free
// function. Freeing a document frees its nodes too, so an xmlNode pointer is good only as long as
// the DocPtr it came from.
struct LiberaDoc {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, LiberaDoc>;
// Used by the schema cache of Impl, which keeps a parsed schema until the Impl goes.
struct LiberaEsquema {
    void operator()(xmlSchema* s) const { xmlSchemaFree(s); }
};
struct LiberaParserEsquema {
    void operator()(xmlSchemaParserCtxt* c) const { xmlSchemaFreeParserCtxt(c); }
};
struct LiberaValidacao {
    void operator()(xmlSchemaValidCtxt* c) const { xmlSchemaFreeValidCtxt(c); }
};
struct LiberaBuffer {
    void operator()(xmlBuffer* b) const { xmlBufferFree(b); }
};

// Outside XML: no network, no entity substitution, no DTD.
DocPtr Le(const QByteArray& texto, QString& erro) {
    // Clears this thread's last error, so that a failure below cannot be explained with the
    // message of an earlier parse.
    xmlResetLastError();
    // The two NO flags keep libxml2 from printing to stderr; the reason for a failure is fetched
    // from the last error instead.
    DocPtr doc(xmlReadMemory(texto.constData(), static_cast<int>(texto.size()), nullptr, nullptr,
                             XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR));
    if (!doc) {
        // `erro` is written only on failure, and then it is not left blank: if libxml2 recorded no
        // message, a general text is used. Atende relies on this, because an empty erroEnvelope
        // means the envelope was good.
        const xmlError* e = xmlGetLastError();
        erro = e && e->message ? QString::fromUtf8(e->message).trimmed()
                               : QStringLiteral("XML inválido");
    }
    return doc;
}

// Strict match on element name and namespace, unlike Acha, which looks at the local name alone. A
// null node or an element without a namespace does not match, so callers can pass the result of a
// failed search straight in.
bool Casa(const xmlNode* no, const char* nome, const QByteArray& ns) {
    return no && no->type == XML_ELEMENT_NODE && xmlStrEqual(no->name, BAD_CAST nome) && no->ns &&
           ns == reinterpret_cast<const char*>(no->ns->href);
}

// Skips text and comments, so indentation in front of the element does no harm. Null in gives null
// out, which lets Atende walk down Envelope, Body and message without a check at each step.
xmlNode* PrimeiroFilho(xmlNode* no) {
    for (xmlNode* f = no ? no->children : nullptr; f; f = f->next)
        if (f->type == XML_ELEMENT_NODE)
            return f;
    return nullptr;
}

// First descendant element of that local name.
xmlNode* Acha(xmlNode* no, const char* nome) {
    // Depth first in document order: the whole subtree of a child is searched before its next
    // sibling. The start node itself is not a candidate, and namespaces are ignored.
    for (xmlNode* f = no ? no->children : nullptr; f; f = f->next) {
        if (f->type != XML_ELEMENT_NODE)
            continue;
        if (xmlStrEqual(f->name, BAD_CAST nome))
            return f;
        if (xmlNode* dentro = Acha(f, nome))
            return dentro;
    }
    return nullptr;
}

// The text of the node with that of its descendants joined, trimmed at both ends. A null node
// gives an empty string.
QString Texto(xmlNode* no) {
    if (!no)
        return {};
    // libxml2 allocates this copy, so it has to be released with xmlFree after the conversion.
    xmlChar* c = xmlNodeGetContent(no);
    const QString r = QString::fromUtf8(reinterpret_cast<const char*>(c)).trimmed();
    xmlFree(c);
    return r;
}

// A missing element and an empty one give the same empty string. Code that must tell them apart,
// such as Campos counting the identifiers, calls Acha itself.
QString Texto(xmlNode* raiz, const char* nome) {
    return Texto(Acha(raiz, nome));
}

// Empty when the node is null or the attribute is absent: xmlGetProp then returns null, from which
// fromUtf8 makes an empty string.
QString Atributo(xmlNode* no, const char* nome) {
    if (!no)
        return {};
    xmlChar* c = xmlGetProp(no, BAD_CAST nome);
    const QString r = QString::fromUtf8(reinterpret_cast<const char*>(c));
    xmlFree(c);
    return r;
}

// `doc` must be the document that owns `no`. The level and format arguments are 0, so no
// indentation is added, but the text is libxml2's own rendering and need not equal the bytes
// received; where those matter, Pedacos cuts them from the raw text.
QByteArray Serializa(xmlDoc* doc, xmlNode* no) {
    std::unique_ptr<xmlBuffer, LiberaBuffer> buf(xmlBufferCreate());
    xmlNodeDump(buf.get(), doc, no, 0, 0);
    return QByteArray(reinterpret_cast<const char*>(xmlBufferContent(buf.get())),
                      xmlBufferLength(buf.get()));
}

// The HTML escapes produced are &lt;, &gt;, &amp; and &quot;, which XML predefines as well, so the
// result can stand in element content or in a quoted attribute.
QString Escapa(const QString& texto) {
    return texto.toHtmlEscaped();
}

// Both values go into one arg call, which replaces the markers in a single pass: a value that
// itself contains "%1" stays as it is. With two chained calls it would be expanded. An empty value
// still yields the element, so optional fields must be left out by the caller.
QString Elemento(const char* nome, const QString& valor) {
    return QStringLiteral("<%1>%2</%1>").arg(QLatin1String(nome), Escapa(valor));
}

// The offset is fixed text and does not follow any time zone setting; the date and time come from
// Agora(), so a test that controls that clock controls the answers as well.
QString DataHora() {
    return Agora().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QStringLiteral("-03:00");
}

// 100 and 150 are the two statuses under which Protocolar stores a protocol. They also open the
// door to the business-rule and duplicate checks, which other statuses skip.
bool Autorizado(int cStat) {
    return cStat == 100 || cStat == 150;
}

// Each element `nome` of the text, start tag to end tag, as sent.
QList<QByteArray> Pedacos(const QByteArray& texto, const QByteArray& nome) {
    QList<QByteArray> r;
    const QByteArray abre = '<' + nome;
    const QByteArray fecha = "</" + nome + '>';
    qsizetype de = 0;
    for (;;) {
        // The name must be followed by a space or ">", so looking for "NFe" does not stop at a
        // longer tag such as "<NFeX>". An attribute on a new line right after the name would not
        // count as a match either.
        qsizetype i = texto.indexOf(abre, de);
        while (i >= 0 && i + abre.size() < texto.size() && texto.at(i + abre.size()) != ' ' &&
               texto.at(i + abre.size()) != '>')
            i = texto.indexOf(abre, i + 1);
        if (i < 0)
            break;
        // Searches for the first end tag after the start, which suits elements that do not nest
        // inside themselves. A start tag without its end tag ends the search, and the pieces found
        // so far are returned.
        const qsizetype f = texto.indexOf(fecha, i);
        if (f < 0)
            break;
        r.append(texto.mid(i, f + fecha.size() - i));
        // Continues after the end tag, so the pieces do not overlap and come in document order.
        // Autorizacao and Evento depend on that order to pair piece i with the i-th element of the
        // parsed tree.
        de = f + fecha.size();
    }
    return r;
}

// The data of a gzip container, read with zlib's own gzip decoder; empty
// when it is not one.
QByteArray Descompacta(const QByteArray& gzip) {
    z_stream z{};
    // Adding 16 to the window bits makes zlib accept the gzip format alone; a bare zlib stream
    // fails in the loop and ends as an empty result.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        return {};
    QByteArray r;
    char bloco[16384];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.constData()));
    z.avail_in = static_cast<uInt>(gzip.size());
    int estado = Z_OK;
    // Each round inflates up to 16384 bytes and appends what was produced. For example, 40000
    // bytes of output take three rounds, of 16384, 16384 and 7232. Truncated input makes inflate
    // return Z_BUF_ERROR and corrupt input another error, and either one leaves the loop.
    while (estado == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(bloco);
        z.avail_out = sizeof bloco;
        estado = inflate(&z, Z_NO_FLUSH);
        r.append(bloco, qsizetype(sizeof bloco - z.avail_out));
    }
    inflateEnd(&z);
    // Only a stream that reached its end counts. Partial output is thrown away, so a cut-off batch
    // is reported as unreadable and not parsed as a shorter one.
    return estado == Z_STREAM_END ? r : QByteArray();
}

// A gzip container built from Qt's zlib stream (header and Adler-32 cut off)
// with its own header and trailer: made apart from the component's routine,
// so reading it back checks that routine against another writer.
QByteArray GzipDaSefaz(const QByteArray& dados) {
    const QByteArray zlib = qCompress(dados, 9).mid(4); // Qt's 4-byte size prefix
    QByteArray r = QByteArray::fromHex("1f8b0800000000000003");
    // Drops the 2 bytes of zlib header and the 4 bytes of Adler-32 at the end, hence size - 6: of
    // a 100-byte zlib stream, the 94 bytes of raw deflate data from offset 2 on remain.
    r += zlib.mid(2, zlib.size() - 6);
    // Appends a 32-bit number with its lowest byte first, as the gzip trailer requires: 0x01020304
    // becomes the bytes 04 03 02 01.
    const auto anexa32 = [&r](quint32 v) {
        for (int i = 0; i < 4; ++i)
            r += static_cast<char>((v >> (8 * i)) & 0xff);
    };
    // The trailer is the CRC-32 of the uncompressed data followed by its length, in this order; a
    // gzip reader checks both against what it unpacked.
    anexa32(static_cast<quint32>(crc32(0L, reinterpret_cast<const Bytef*>(dados.constData()),
                                       static_cast<uInt>(dados.size()))));
    anexa32(static_cast<quint32>(dados.size()));
    return r;
}

// The text of the first element `nome` of a message the fake wrote itself.
QString CampoDe(const QByteArray& texto, const char* nome) {
    const QByteArray abre = QByteArray("<") + nome + '>';
    const qsizetype i = texto.indexOf(abre);
    const qsizetype f = texto.indexOf(QByteArray("</") + nome + '>', i);
    return i < 0 || f < 0 ? QString()
                          : QString::fromUtf8(texto.mid(i + abre.size(), f - i - abre.size()));
}

// One document of a batch, with its rule check already done. Autorizacao fills it on arrival;
// Protocolar uses it at once for a synchronous batch or when the receipt is queried.
struct NotaLote {
    QString chave;
    // The DigestValue of the document's signature, echoed in the protocol; left out there when
    // empty.
    QString digVal;
    QByteArray nfe; // the NFe element as sent
    // The business rule it breaks, which turns an authorisation into that rejection.
    std::optional<RejeicaoSefaz> rejeicao;
};

// A document the national service hands out; its NSU is its position + 1.
struct Distribuido {
    // Goes into the schema attribute of the docZip element, which tells the client what kind of
    // document the gzip holds.
    QString esquema;
    QByteArray xml;
    QStringList interessados; // CNPJ or CPF of issuer, recipient, event author
};

// A batch received asynchronously, waiting in Impl::lotes under its receipt number.
struct Lote {
    std::vector<NotaLote> notas;
    // The status scripted for the documents when the batch was sent; 0 when none was, in which
    // case the documents are judged normally.
    int cStatItem = 0;
    // The protocols of a processed batch: every later query of its receipt
    // answers them again, as the authority does, instead of judging the
    // documents a second time (which would find their own keys held).
    std::optional<QString> protocolos;
};

// What the authority holds one document for: issuer, model, series and
// number, read from the access key.
struct NumeroNota {
    QString cnpj;
    QString mod;
    // The -1 defaults mark a number that could not be read; valido() tells it apart from series 0,
    // which is legitimate.
    int serie = -1;
    qint64 nNF = -1;

    bool valido() const { return serie >= 0 && nNF >= 0; }
    bool operator==(const NumeroNota&) const = default;
};

// Cuts the 44-digit key by position: issuer at 6 to 19, model at 20 and 21, series at 22 to 24,
// number at 25 to 33. Series "001" and number "000000123" give 1 and 123. Two keys that differ
// only in the other digits, such as the emission month or the random code, therefore yield equal
// results, and Duplicidade uses that for status 539.
NumeroNota NumeroDaChave(const QString& chave) {
    bool serieOk = false;
    bool numeroOk = false;
    NumeroNota n{chave.mid(6, 14), chave.mid(20, 2), chave.mid(22, 3).toInt(&serieOk),
                 chave.mid(25, 9).toLongLong(&numeroOk)};
    // A wrong length or a part that is not a number gives the invalid default. mid() tolerates
    // short strings, so the cuts above need no length check of their own.
    return chave.size() == 44 && serieOk && numeroOk ? n : NumeroNota{};
}

// A voided range of numbers and the protocol of its voiding.
struct Inutilizada {
    QString cnpj;
    QString mod;
    int serie = 0;
    qint64 inicio = 0;
    qint64 fim = 0;
    QString nProt;

    // Ranges can collide only within one issuer, model and series, so Inutilizacao asks this
    // before it compares numbers.
    bool MesmaSerie(const Inutilizada& o) const {
        return cnpj == o.cnpj && mod == o.mod && serie == o.serie;
    }
    // An invalid NumeroNota has series -1 and an empty issuer, so it falls outside a range with
    // ordinary values and callers need not filter keys they could not read.
    bool Contem(const NumeroNota& n) const {
        return n.cnpj == cnpj && n.mod == mod && n.serie == serie && n.nNF >= inicio &&
               n.nNF <= fim;
    }
};

// Status and reason text with which Duplicidade refuses a key.
struct Recusa {
    int cStat;
    QString xMotivo;
};

// Protocol and receipt numbers come from one counter of the process, so two
// fakes of one test program never give the same number either.
std::atomic<qint64>& Contador() {
    // NovoNumero increments before it uses the value, so the first number given is 1 unless
    // ContadorNoMinimo raised the counter before.
    static std::atomic<qint64> contador{0};
    return contador;
}

// Raises the counter to at least `minimo` and does not lower it, since another fake in the same
// process may be further on. If another thread changes the counter in between, the failed exchange
// loads the new value into `atual` and the loop condition judges again.
void ContadorNoMinimo(qint64 minimo) {
    qint64 atual = Contador().load();
    while (atual < minimo && !Contador().compare_exchange_weak(atual, minimo)) {
    }
}

// Reads errno, so it has to run straight after the failing call, before anything else can
// overwrite it. The message reads file, step, system reason.
std::runtime_error ErroArquivo(const QString& arquivo, const char* passo) {
    return std::runtime_error((arquivo + QStringLiteral(": ") + QLatin1String(passo) +
                               QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)))
                                  .toStdString());
}

// The whole of `dados` in `arquivo` or, when anything fails, the file as it
// was: a new file beside it, synced to the disk, then renamed over it.
void GravaAtomico(const QString& arquivo, const QByteArray& dados) {
    const QByteArray destino = QFile::encodeName(arquivo);
    // Placed in the same folder as the target, because rename replaces a file atomically only
    // within one file system.
    const QByteArray temporario = destino + ".novo";
    // O_TRUNC clears a leftover from an interrupted run. Mode 0600 keeps the file to its owner.
    const int fd = ::open(temporario.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw ErroArquivo(arquivo, "criar");
    qsizetype escrito = 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped. An
    // interruption by a signal is simply retried; any other failure, and a write of 0 bytes, gives
    // up and removes the temporary file.
    while (escrito < dados.size()) {
        const ssize_t n = ::write(fd, dados.constData() + escrito, size_t(dados.size() - escrito));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // The exception is built before close and unlink, which may change errno and so the
            // reason reported.
            const auto erro = ErroArquivo(arquivo, "gravar");
            ::close(fd);
            ::unlink(temporario.constData());
            throw erro;
        }
        escrito += n;
    }
    // Has to come before the rename. Otherwise a crash could leave the final name pointing at data
    // that never reached the disk, with the old contents already gone.
    if (::fsync(fd) != 0) {
        const auto erro = ErroArquivo(arquivo, "fsync");
        ::close(fd);
        ::unlink(temporario.constData());
        throw erro;
    }
    ::close(fd);
    // The moment of the change: a reader of the target sees the old contents or the new, not a
    // mixture. When it fails, the target is as it was.
    if (::rename(temporario.constData(), destino.constData()) != 0) {
        const auto erro = ErroArquivo(arquivo, "renomear");
        ::unlink(temporario.constData());
        throw erro;
    }
    // The rename itself reaches the disk with its folder.
    const QByteArray pasta = QFile::encodeName(QFileInfo(arquivo).absolutePath());
    // Best effort: by now the new contents are in place, so a folder that cannot be opened is not
    // treated as a failure.
    if (const int dir = ::open(pasta.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

} // namespace

// A normal answer with a chosen status. `cStat` is that of the whole message, `cStatItem` that of
// each document or event in it; 0 in either leaves the decision to the fake. Atende also uses this
// form to answer 215 for a message that fails its schema.
CenarioSefaz CenarioSefaz::Codigo(int cStat, int cStatItem) {
    CenarioSefaz c;
    c.cStat = cStat;
    c.cStatItem = cStatItem;
    return c;
}

// The body is left unset; Atende then sends a SOAP fault with this HTTP status.
CenarioSefaz CenarioSefaz::Http(int status) {
    CenarioSefaz c;
    c.tipo = ErroHttp;
    c.statusHttp = status;
    return c;
}

// Delays the answer without replacing it: the request is still processed and may change the state,
// which lets a test see a client time out on something that was in fact registered.
CenarioSefaz CenarioSefaz::Trava(std::chrono::milliseconds tempo) {
    CenarioSefaz c;
    c.tipo = Travamento;
    c.atraso = tempo;
    return c;
}

// The answer is an envelope cut short, and nothing of the request is processed.
CenarioSefaz CenarioSefaz::Malformado() {
    CenarioSefaz c;
    c.tipo = EnvelopeMalformado;
    return c;
}

// Sends `corpo` byte for byte, without an envelope around it and without processing the request.
CenarioSefaz CenarioSefaz::Fixo(const QByteArray& corpo) {
    CenarioSefaz c;
    c.tipo = CorpoFixo;
    c.corpo = corpo;
    return c;
}

// The standard text of a status, used wherever a scenario gives no text of its own. A status not
// in the table, for example 999, gives "Rejeição: código 999", so a test can script a code without
// adding it here.
QString SefazFalsa::Motivo(int cStat) {
    static const std::map<int, const char*> textos = {
        {100, "Autorizado o uso da NF-e"},
        {101, "Cancelamento de NF-e homologado"},
        {102, "Inutilização de número homologado"},
        {103, "Lote recebido com sucesso"},
        {104, "Lote processado"},
        {105, "Lote em processamento"},
        {106, "Lote não localizado"},
        {107, "Serviço em Operação"},
        {108, "Serviço Paralisado Momentaneamente (curto prazo)"},
        {109, "Serviço Paralisado sem Previsão"},
        {110, "Uso Denegado"},
        {111, "Consulta cadastro com uma ocorrência"},
        {112, "Consulta cadastro com mais de uma ocorrência"},
        {128, "Lote de Evento Processado"},
        {135, "Evento registrado e vinculado a NF-e"},
        {136, "Evento registrado, mas não vinculado a NF-e"},
        {137, "Nenhum documento localizado"},
        {138, "Documento(s) localizado(s)"},
        {150, "Autorizado o uso da NF-e, autorização fora de prazo"},
        {155, "Cancelamento homologado fora de prazo"},
        {204, "Rejeição: Duplicidade de NF-e"},
        {206, "Rejeição: NF-e já está inutilizada na Base de dados da SEFAZ"},
        {215, "Rejeição: Falha no schema XML"},
        {217, "Rejeição: NF-e não consta na base de dados da SEFAZ"},
        {224, "Rejeição: A faixa inicial é maior que a faixa final"},
        {241, "Rejeição: Um número da faixa já foi utilizado"},
        {256, "Rejeição: Uma NF-e da faixa já está inutilizada na Base de dados da SEFAZ"},
        {539, "Rejeição: Duplicidade de NF-e com diferença na Chave de Acesso"},
        {563, "Rejeição: Já existe pedido de Inutilização com a mesma faixa de inutilização"},
        {573, "Rejeição: Duplicidade de Evento"},
        {656, "Rejeição: Consumo Indevido"},
    };
    const auto it = textos.find(cStat);
    return it == textos.end() ? QStringLiteral("Rejeição: código %1").arg(cStat)
                              : QString::fromUtf8(it->second);
}

// Meaningful for the services with a published schema. For the three whose table entry is null the
// result is the schema folder with no file name.
QString SefazFalsa::EsquemaResposta(ServicoSefaz servico) {
    return QStringLiteral(VELK_SCHEMAS_DIR "/") + QLatin1String(Dados(servico).esquemaResposta);
}

// The inverse of Impl::Envelope: finds the result element under one of its three possible names
// and returns the message inside it. Text that is not XML, a SOAP fault or an empty result gives
// an empty array.
QByteArray SefazFalsa::MensagemDaResposta(const QByteArray& envelope) {
    QString erro;
    DocPtr doc = Le(envelope, erro);
    if (!doc)
        return {};
    xmlNode* raiz = xmlDocGetRootElement(doc.get());
    xmlNode* resultado = Acha(raiz, "nfeResultMsg");
    for (const char* outro : {"admCscNFCeResult", "nfeDistDFeInteresseResult"})
        if (!resultado)
            resultado = Acha(raiz, outro);
    xmlNode* mensagem = PrimeiroFilho(resultado);
    return mensagem ? Serializa(doc.get(), mensagem) : QByteArray();
}

// State and behaviour behind SefazFalsa. Atende is the entry point for requests; it takes the lock
// once, and the methods it calls work on the members directly. The std::mutex is not recursive, so
// none of them may lock it again.
struct SefazFalsa::Impl {
    Impl(const AcTeste& ac, int porta) : servidor(ac, true, porta) {}

    mutable std::mutex trava;
    // `definidos` holds the standing scenario of a service, `filas` the single-use ones that come
    // before it; Proximo chooses between them.
    std::map<ServicoSefaz, CenarioSefaz> definidos;
    std::map<ServicoSefaz, std::deque<CenarioSefaz>> filas;
    std::vector<RequisicaoSefaz> recebidas;
    // Parsed once per file and owned here; Esquema hands out plain pointers to them.
    std::map<QString, std::unique_ptr<xmlSchema, LiberaEsquema>> esquemas;
    // Holds authorised documents, cancelled ones included. It is the basis of the duplicate check,
    // the consultation, the check of voided ranges and the cancellation rule.
    std::map<QString, QByteArray> protocolos;     // key -> protNFe
    std::map<QString, Lote> lotes;                // receipt number -> documents
    std::map<QString, QList<QByteArray>> eventos; // key -> procEventoNFe
    std::set<QString> cancelados;                 // keys with a registered cancellation
    std::vector<Inutilizada> inutilizacoes;
    // Filled by Distribui when a document is authorised, so that a later event can reach the same
    // parties. It is not part of the state file.
    std::map<QString, QStringList> partes; // key -> issuer and recipient
    std::vector<Distribuido> distribuidos;
    std::set<RegraSefaz> desligadas;
    // Where the state above is kept across runs (empty: in memory only), and
    // whether the request being answered changed it.
    QString arquivoEstado;
    // Cleared at the start of each request. NovoNumero and Protocolar set it, which covers every
    // registration, because each one takes a new number.
    bool alterado = false;
    // How long the next answer that changes the state waits (0: none).
    std::chrono::milliseconds seguraGravada{0};
    // Last: it stops (and waits for its handlers) before the state above goes.
    ServidorHttpsFalso servidor;

    // The QR-code and consultation addresses of each environment.
    QString EnderecoPublico(const char* pagina, bool producao) const {
        return servidor.url() + (producao ? QStringLiteral("/producao/") : QStringLiteral("/")) +
               QLatin1String(pagina);
    }

    EnderecosQRCode Enderecos() const {
        return {EnderecoPublico("qrcode", false), EnderecoPublico("qrcode", true)};
    }

    // A queued scenario is used up by one request; when the queue is empty the standing one
    // applies, and without that the default scenario. Atende calls this once per request, even for
    // one whose envelope is wrong, so such a request also consumes its place in the queue.
    CenarioSefaz Proximo(ServicoSefaz s) {
        auto& fila = filas[s];
        if (!fila.empty()) {
            CenarioSefaz c = fila.front();
            fila.pop_front();
            return c;
        }
        const auto it = definidos.find(s);
        return it == definidos.end() ? CenarioSefaz() : it->second;
    }

    // Builds 15 digits: "1", two of the state code, two of the year and the counter padded to ten.
    // State 35, year 25 and counter 7 give 135250000000007. RetAutorizacao reads the state code
    // back from positions 1 and 2, so the layout has to stay as it is.
    QString NovoNumero(const QString& cUF) {
        const qint64 numero = ++Contador();
        // The counter is part of the saved state. Setting the flag here makes a mere receipt
        // number trigger a save too, so that a restart does not give it out again.
        alterado = true;
        return QStringLiteral("1") + cUF.rightJustified(2, u'0').left(2) +
               Agora().toString(QStringLiteral("yy")) +
               QString::number(numero).rightJustified(10, u'0');
    }

    // Parses a schema on first use and keeps it. A failed load is not remembered, so the next
    // request tries again. The caller must not free the result.
    xmlSchema* Esquema(const QString& arquivo, QString& erro) {
        auto it = esquemas.find(arquivo);
        if (it != esquemas.end())
            return it->second.get();
        const QByteArray caminho =
            QFile::encodeName(QStringLiteral(VELK_SCHEMAS_DIR "/") + arquivo);
        std::unique_ptr<xmlSchemaParserCtxt, LiberaParserEsquema> ctx(
            xmlSchemaNewParserCtxt(caminho.constData()));
        xmlSchema* esquema = ctx ? xmlSchemaParse(ctx.get()) : nullptr;
        if (!esquema) {
            erro = QStringLiteral("esquema não carregado: ") + arquivo;
            return nullptr;
        }
        esquemas.emplace(arquivo, std::unique_ptr<xmlSchema, LiberaEsquema>(esquema));
        return esquema;
    }

    // libxml2 calls this once per problem found; the messages are gathered one per line in the
    // QString passed as user data.
    static void JuntaErro(void* destino, const xmlError* e) {
        if (!e || !e->message)
            return;
        auto* texto = static_cast<QString*>(destino);
        if (!texto->isEmpty())
            *texto += u'\n';
        *texto += QString::fromUtf8(e->message).trimmed();
    }

    // Returns the problems found, or an empty string when the message is valid. A schema that
    // cannot be loaded comes back as a problem as well, so the request is answered 215 and is not
    // accepted unchecked.
    QString Valida(xmlNode* mensagem, const QString& arquivo) {
        QString erro;
        xmlSchema* esquema = Esquema(arquivo, erro);
        if (!esquema)
            return erro;
        std::unique_ptr<xmlSchemaValidCtxt, LiberaValidacao> ctx(xmlSchemaNewValidCtxt(esquema));
        xmlSchemaSetValidStructuredErrors(
            ctx.get(), [](void* d, xmlErrorPtr e) { JuntaErro(d, e); }, &erro);
        // Validates the message element where it stands in the SOAP tree, without copying it into
        // a document of its own. 0 means valid; a nonzero result without any message still has to
        // produce a text, since an empty one would read as success.
        const int r = xmlSchemaValidateOneElement(ctx.get(), mensagem);
        if (r != 0 && erro.isEmpty())
            erro = QStringLiteral("documento inválido (%1)").arg(r);
        return erro;
    }

    // ---- answers

    static QByteArray Envelope(ServicoSefaz s, const QString& mensagem) {
        const QByteArray inicio =
            QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                              "xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\" "
                              "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                              "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><soap:Body>");
        const QByteArray fim = QByteArrayLiteral("</soap:Body></soap:Envelope>");
        const QByteArray ns = kWsdl + Dados(s).wsdl;
        // The national service answers in its operation's response element.
        if (s == ServicoSefaz::DistribuicaoDFe)
            return inicio + "<nfeDistDFeInteresseResponse xmlns=\"" + ns +
                   "\"><nfeDistDFeInteresseResult>" + mensagem.toUtf8() +
                   "</nfeDistDFeInteresseResult></nfeDistDFeInteresseResponse>" + fim;
        // The CSC service names its answer element after its operation.
        const QByteArray resultado = s == ServicoSefaz::AdministrarCSC
                                         ? QByteArrayLiteral("admCscNFCeResult")
                                         : QByteArrayLiteral("nfeResultMsg");
        return inicio + '<' + resultado + " xmlns=\"" + ns + "\">" + mensagem.toUtf8() + "</" +
               resultado + '>' + fim;
    }

    // A SOAP 1.2 fault. Atende passes "soap:Sender" when the request itself is wrong and
    // "soap:Receiver" for trouble on the server's side. The prefix must match the one declared in
    // the envelope.
    static QByteArray Falha(const char* codigo, const QString& texto) {
        return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                                 "xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\">"
                                 "<soap:Body><soap:Fault><soap:Code><soap:Value>") +
               codigo + "</soap:Value></soap:Code><soap:Reason><soap:Text xml:lang=\"pt-BR\">" +
               Escapa(texto).toUtf8() +
               "</soap:Text></soap:Reason></soap:Fault></soap:Body></soap:Envelope>";
    }

    // Builds the protocol without storing it; Protocolar does that. It may draw a new number, so
    // calling it twice for one document would give two different protocols.
    QString ProtNFe(const QString& tpAmb, const QString& chave, const QString& digVal, int cStat,
                    const QString& xMotivo) {
        QString r = QStringLiteral("<protNFe versao=\"4.00\"><infProt>") +
                    Elemento("tpAmb", tpAmb) + Elemento("verAplic", kVerAplic) +
                    Elemento("chNFe", chave) + Elemento("dhRecbto", DataHora());
        // Authorised and denied documents get a protocol number; plain rejections have none, and
        // so use up no number of the counter.
        if (Autorizado(cStat) || cStat == 110 || cStat == 301 || cStat == 302)
            r += Elemento("nProt", NovoNumero(chave.left(2)));
        if (!digVal.isEmpty())
            r += Elemento("digVal", digVal);
        r += Elemento("cStat", QString::number(cStat)) + Elemento("xMotivo", xMotivo) +
             QStringLiteral("</infProt></protNFe>");
        return r;
    }

    // Why the authority would not authorise the key again: it holds that key
    // (204, with the earlier protocol), its number under another key (539,
    // naming that key and its protocol where the issuer reads them: 7 and 58
    // characters after the first "[") or the number voided (206).
    std::optional<Recusa> Duplicidade(const QString& chave) const {
        if (const auto it = protocolos.find(chave); it != protocolos.end())
            return Recusa{204, SefazFalsa::Motivo(204) + QStringLiteral(" [nRec:") +
                                   CampoDe(it->second, "nProt") + u']'};
        const NumeroNota numero = NumeroDaChave(chave);
        // A key whose number cannot be read can still be caught by the exact comparison above, but
        // must not be compared further: two unreadable keys would count as equal.
        if (!numero.valido())
            return std::nullopt;
        // The text is built to fixed offsets: "[chNFe:" takes 7 characters, the key 44 and
        // "][nRec:" another 7, so the protocol starts at 7 + 44 + 7 = 58 from the bracket.
        for (const auto& [outra, prot] : protocolos)
            if (NumeroDaChave(outra) == numero)
                return Recusa{539, SefazFalsa::Motivo(539) + QStringLiteral(" [chNFe:") + outra +
                                       QStringLiteral("][nRec:") + CampoDe(prot, "nProt") + u']'};
        for (const Inutilizada& faixa : inutilizacoes)
            if (faixa.Contem(numero))
                return Recusa{206, SefazFalsa::Motivo(206)};
        return std::nullopt;
    }

    // The protocol of one document: kept when it authorises it. A document
    // that breaks a business rule gets that rule's rejection instead of an
    // authorisation, and so does one whose key or number the authority
    // already holds, unless the test scripted the document's status.
    QString Protocolar(const QString& tpAmb, const NotaLote& nota, int cStat,
                       const QString& xMotivo, bool roteirizado) {
        // Does not look at `roteirizado`: a scripted 100 skips the duplicate check but not the
        // business rules. To get a rule-breaking document authorised, a test has to switch the
        // rule off with desliga before sending it.
        if (Autorizado(cStat) && nota.rejeicao) {
            qWarning("SefazFalsa: %s rejeitada: %d %s", qPrintable(nota.chave),
                     nota.rejeicao->cStat, qPrintable(nota.rejeicao->xMotivo));
            return ProtNFe(tpAmb, nota.chave, nota.digVal, nota.rejeicao->cStat,
                           nota.rejeicao->xMotivo);
        }
        // Runs before ProtNFe is called with the authorised status, so a refusal draws no protocol
        // number and changes no state.
        if (Autorizado(cStat) && !roteirizado)
            if (const std::optional<Recusa> recusa = Duplicidade(nota.chave)) {
                qWarning("SefazFalsa: %s rejeitada: %d %s", qPrintable(nota.chave), recusa->cStat,
                         qPrintable(recusa->xMotivo));
                return ProtNFe(tpAmb, nota.chave, nota.digVal, recusa->cStat, recusa->xMotivo);
            }
        const QString prot = ProtNFe(tpAmb, nota.chave, nota.digVal, cStat,
                                     xMotivo.isEmpty() ? SefazFalsa::Motivo(cStat) : xMotivo);
        if (Autorizado(cStat)) {
            // With a scripted status the key may be held already; the new protocol then replaces
            // the earlier one.
            protocolos[nota.chave] = prot.toUtf8();
            alterado = true;
            Distribui(nota, prot);
        }
        return prot;
    }

    // An authorised document becomes two of the national service: its summary
    // and the document with its protocol.
    void Distribui(const NotaLote& nota, const QString& prot) {
        // Consulta invents protocols for keys whose document was not received; there is nothing to
        // hand out for those.
        if (nota.nfe.isEmpty())
            return;
        QString erro;
        DocPtr doc = Le(nota.nfe, erro);
        if (!doc)
            return;
        xmlNode* inf = Acha(xmlDocGetRootElement(doc.get()), "infNFe");
        xmlNode* emitente = Acha(inf, "emit");
        xmlNode* dest = Acha(inf, "dest");
        // The identifier of a party: its CNPJ or, failing that, its CPF.
        const auto documento = [](xmlNode* no) {
            const QString cnpj = Texto(no, "CNPJ");
            return cnpj.isEmpty() ? Texto(no, "CPF") : cnpj;
        };
        const auto elementoDocumento = [](xmlNode* no) {
            return Acha(no, "CNPJ") ? Elemento("CNPJ", Texto(no, "CNPJ"))
                                    : Elemento("CPF", Texto(no, "CPF"));
        };
        // The issuer comes first, then the recipient. A recipient without CNPJ and CPF is left
        // out, since a distribution query could not ask on its behalf.
        QStringList interessados{documento(emitente)};
        if (dest && !documento(dest).isEmpty())
            interessados << documento(dest);
        partes[nota.chave] = interessados;
        const QByteArray protocolo = prot.toUtf8();
        const QString resumo =
            QStringLiteral("<resNFe xmlns=\"") + QString::fromLatin1(kNFe) +
            QStringLiteral("\" versao=\"1.01\">") + Elemento("chNFe", nota.chave) +
            elementoDocumento(emitente) + Elemento("xNome", Texto(emitente, "xNome")) +
            Elemento("IE", Texto(emitente, "IE")) +
            Elemento("dhEmi", Texto(Acha(inf, "ide"), "dhEmi")) +
            Elemento("tpNF", Texto(Acha(inf, "ide"), "tpNF")) +
            Elemento("vNF", Texto(Acha(inf, "ICMSTot"), "vNF")) + Elemento("digVal", nota.digVal) +
            Elemento("dhRecbto", CampoDe(protocolo, "dhRecbto")) +
            Elemento("nProt", CampoDe(protocolo, "nProt")) +
            Elemento("cSitNFe", QStringLiteral("1")) + QStringLiteral("</resNFe>");
        distribuidos.push_back({QStringLiteral("resNFe_v1.01.xsd"), resumo.toUtf8(), interessados});
        // The document is embedded as the bytes that were sent, so its signature still matches; a
        // rendering from the parsed tree could differ.
        distribuidos.push_back({QStringLiteral("procNFe_v4.00.xsd"),
                                QByteArrayLiteral("<nfeProc xmlns=\"") + kNFe +
                                    "\" versao=\"4.00\">" + nota.nfe + protocolo + "</nfeProc>",
                                interessados});
    }

    // A registered event: its summary and the processed event, for the parties
    // of its document and its author.
    void DistribuiEvento(xmlNode* evento, const QString& chave, const QString& dhReg,
                         const QString& nProt, const QByteArray& proc) {
        // A copy, so the author added below does not become a party of the document for later
        // events. For a key without known parties the list starts empty and the event reaches its
        // author alone.
        QStringList interessados = partes[chave];
        const QString cnpj = Texto(evento, "CNPJ");
        const QString autor = cnpj.isEmpty() ? Texto(evento, "CPF") : cnpj;
        if (!interessados.contains(autor))
            interessados << autor;
        const QString resumo =
            QStringLiteral("<resEvento xmlns=\"") + QString::fromLatin1(kNFe) +
            QStringLiteral("\" versao=\"1.01\">") + Elemento("cOrgao", Texto(evento, "cOrgao")) +
            (cnpj.isEmpty() ? Elemento("CPF", autor) : Elemento("CNPJ", autor)) +
            Elemento("chNFe", chave) + Elemento("dhEvento", Texto(evento, "dhEvento")) +
            Elemento("tpEvento", Texto(evento, "tpEvento")) +
            Elemento("nSeqEvento", Texto(evento, "nSeqEvento")) +
            Elemento("xEvento", Texto(evento, "descEvento")) + Elemento("dhRecbto", dhReg) +
            Elemento("nProt", nProt) + QStringLiteral("</resEvento>");
        distribuidos.push_back(
            {QStringLiteral("resEvento_v1.01.xsd"), resumo.toUtf8(), interessados});
        distribuidos.push_back({QStringLiteral("procEventoNFe_v1.00.xsd"), proc, interessados});
    }

    // Pads to 15 digits, the width Campos demands in queries: 7 becomes 000000000000007.
    static QString NSU(qint64 n) { return QString::number(n).rightJustified(15, u'0'); }

    // Distribution: by NSU, by key, or from the last NSU on (50 at most), only
    // what concerns the CNPJ or CPF asked; 137 when nothing does.
    QString Distribuicao(xmlNode* m, const CenarioSefaz& c) {
        const QString cnpj = Texto(m, "CNPJ");
        const QString interessado = cnpj.isEmpty() ? Texto(m, "CPF") : cnpj;
        std::vector<qint64> achados;
        // Checks the bounds before indexing, so an NSU of 0 or one past the end, as a client may
        // well ask for, is just not found.
        const auto interessa = [&](qint64 nsu) {
            return nsu >= 1 && nsu <= qint64(distribuidos.size()) &&
                   distribuidos[size_t(nsu - 1)].interessados.contains(interessado);
        };
        // A single NSU that belongs to someone else is treated like one that does not exist: the
        // answer is 137.
        if (xmlNode* cons = Acha(m, "consNSU")) {
            if (const qint64 nsu = Texto(cons, "NSU").toLongLong(); interessa(nsu))
                achados.push_back(nsu);
        } else if (xmlNode* ch = Acha(m, "consChNFe")) {
            // Searches the text of the stored documents. Summary, full document and events each
            // carry the key in a chNFe element, so one query can return all of them for that key.
            const QString chave = Texto(ch, "chNFe");
            for (qint64 nsu = 1; nsu <= qint64(distribuidos.size()); ++nsu)
                if (interessa(nsu) && distribuidos[size_t(nsu - 1)].xml.contains(
                                          "<chNFe>" + chave.toUtf8() + "</chNFe>"))
                    achados.push_back(nsu);
        } else {
            // The NSU given is the last one the client has, so the search starts one after it. The
            // limit counts documents found, not positions passed, so other people's documents do
            // not use up the 50.
            for (qint64 nsu = Texto(m, "ultNSU").toLongLong() + 1;
                 nsu <= qint64(distribuidos.size()) && achados.size() < 50; ++nsu)
                if (interessa(nsu))
                    achados.push_back(nsu);
        }
        const int cStat = c.cStat ? c.cStat : (achados.empty() ? 137 : 138);
        const qint64 maximo = qint64(distribuidos.size());
        QString r =
            QStringLiteral("<retDistDFeInt xmlns=\"") + QString::fromLatin1(kNFe) +
            QStringLiteral("\" versao=\"1.01\">") + Elemento("tpAmb", Texto(m, "tpAmb")) +
            Elemento("verAplic", kVerAplic) + Elemento("cStat", QString::number(cStat)) +
            Elemento("xMotivo", c.xMotivo.isEmpty() ? SefazFalsa::Motivo(cStat) : c.xMotivo) +
            Elemento("dhResp", DataHora()) +
            Elemento("ultNSU", NSU(achados.empty() ? maximo : achados.back())) +
            Elemento("maxNSU", NSU(maximo));
        // Both conditions count: a scripted 137 hides documents that were found, and a scripted
        // 138 without any must not produce an empty batch.
        if (cStat == 138 && !achados.empty()) {
            r += QStringLiteral("<loteDistDFeInt>");
            for (const qint64 nsu : achados) {
                const Distribuido& d = distribuidos[size_t(nsu - 1)];
                r += QStringLiteral("<docZip NSU=\"") + NSU(nsu) + QStringLiteral("\" schema=\"") +
                     d.esquema + QStringLiteral("\">") +
                     QString::fromLatin1(GzipDaSefaz(d.xml).toBase64()) +
                     QStringLiteral("</docZip>");
            }
            r += QStringLiteral("</loteDistDFeInt>");
        }
        return r + QStringLiteral("</retDistDFeInt>");
    }

    // The opening fields shared by three answers, in the order their schemas require.
    // RetAutorizacao writes its own because nRec stands in the middle there.
    QString Cabecalho(const QString& tpAmb, int cStat, const QString& xMotivo, const QString& cUF) {
        return Elemento("tpAmb", tpAmb) + Elemento("verAplic", kVerAplic) +
               Elemento("cStat", QString::number(cStat)) +
               Elemento("xMotivo", xMotivo.isEmpty() ? SefazFalsa::Motivo(cStat) : xMotivo) +
               Elemento("cUF", cUF) + Elemento("dhRecbto", DataHora());
    }

    // 107, service in operation, unless the scenario says otherwise. The state code and
    // environment are echoed from the request.
    QString Status(xmlNode* m, const CenarioSefaz& c) {
        const int cStat = c.cStat ? c.cStat : 107;
        return QStringLiteral("<retConsStatServ xmlns=\"") + QString::fromLatin1(kNFe) +
               QStringLiteral("\" versao=\"4.00\">") +
               Cabecalho(Texto(m, "tpAmb"), cStat, c.xMotivo, Texto(m, "cUF")) +
               Elemento("tMed", QStringLiteral("1")) + QStringLiteral("</retConsStatServ>");
    }

    // `bruto`: the request as received, whose NFe elements keep their bytes.
    QString Autorizacao(xmlNode* m, const QByteArray& bruto, const CenarioSefaz& c) {
        const QList<QByteArray> textos = Pedacos(bruto, "NFe");
        std::vector<NotaLote> notas;
        for (xmlNode* f = m->children; f; f = f->next)
            if (f->type == XML_ELEMENT_NODE && xmlStrEqual(f->name, BAD_CAST "NFe")) {
                // The index of this element among the NFe elements, taken before the push. The
                // cut-out texts stand in the same order, so the same index finds its raw bytes; if
                // fewer were found, the document goes on without them.
                const qsizetype i = qsizetype(notas.size());
                // The Id attribute is the key with "NFe" in front, so dropping three characters
                // leaves the 44 digits.
                notas.push_back({Atributo(Acha(f, "infNFe"), "Id").mid(3),
                                 Texto(Acha(f, "Signature"), "DigestValue"),
                                 i < textos.size() ? textos.at(i) : QByteArray(),
                                 VerificaRegras(f, Enderecos(), desligadas)});
            }
        const QString tpAmb = Texto(m, "tpAmb");
        // The state code is the first two digits of the key; 35 stands in when the batch has no
        // document.
        const QString cUF = notas.empty() ? QStringLiteral("35") : notas.front().chave.left(2);
        const bool sincrono = Texto(m, "indSinc") == u"1";
        const int cStat = c.cStat ? c.cStat : (sincrono ? 104 : 103);
        QString r = QStringLiteral("<retEnviNFe xmlns=\"") + QString::fromLatin1(kNFe) +
                    QStringLiteral("\" versao=\"4.00\">") + Cabecalho(tpAmb, cStat, c.xMotivo, cUF);
        // A synchronous answer has room for one protocol, so only the first document is judged.
        if (cStat == 104 && !notas.empty()) {
            r += Protocolar(tpAmb, notas.front(), c.cStatItem ? c.cStatItem : 100, c.xMotivoItem,
                            c.cStatItem != 0);
        } else if (cStat == 103) {
            const QString recibo = NovoNumero(cUF);
            // Keeps the scripted item status with the batch, so a scenario given for the sending
            // still decides the later query of the receipt.
            lotes[recibo] = Lote{notas, c.cStatItem};
            r += QStringLiteral("<infRec>") + Elemento("nRec", recibo) +
                 Elemento("tMed", QStringLiteral("1")) + QStringLiteral("</infRec>");
        }
        return r + QStringLiteral("</retEnviNFe>");
    }

    // Judges a waiting batch on its first query and repeats that result afterwards. An unknown
    // receipt gives 106. A scripted 105 leaves the batch untouched, so a test can let the client
    // wait a few rounds before it is processed.
    QString RetAutorizacao(xmlNode* m, const CenarioSefaz& c) {
        const QString recibo = Texto(m, "nRec");
        const QString tpAmb = Texto(m, "tpAmb");
        const auto lote = lotes.find(recibo);
        const int cStat = c.cStat ? c.cStat : (lote != lotes.end() ? 104 : 106);
        // Positions 1 and 2 of the receipt hold the state code, as NovoNumero puts it there.
        const QString cUF = recibo.mid(1, 2);
        QString r =
            QStringLiteral("<retConsReciNFe xmlns=\"") + QString::fromLatin1(kNFe) +
            QStringLiteral("\" versao=\"4.00\">") + Elemento("tpAmb", tpAmb) +
            Elemento("verAplic", kVerAplic) + Elemento("nRec", recibo) +
            Elemento("cStat", QString::number(cStat)) +
            Elemento("xMotivo", c.xMotivo.isEmpty() ? SefazFalsa::Motivo(cStat) : c.xMotivo) +
            Elemento("cUF", cUF) + Elemento("dhRecbto", DataHora());
        if (cStat == 104 && lote != lotes.end()) {
            // A status scripted for this very query passes over the stored answer: the documents
            // are judged again and the new result takes the place of the old.
            if (lote->second.protocolos && !c.cStatItem)
                return r + *lote->second.protocolos + QStringLiteral("</retConsReciNFe>");
            QString protocolos;
            for (const NotaLote& nota : lote->second.notas) {
                // The scenario of this query comes first, then the one given when the batch was
                // sent, and 100 when neither set a status. Any scripted value also turns off the
                // duplicate check in Protocolar.
                const int roteiro = c.cStatItem ? c.cStatItem : lote->second.cStatItem;
                protocolos +=
                    Protocolar(tpAmb, nota, roteiro ? roteiro : 100, c.xMotivoItem, roteiro != 0);
            }
            lote->second.protocolos = protocolos;
            r += protocolos;
        }
        return r + QStringLiteral("</retConsReciNFe>");
    }

    // Status 217 for a key it does not hold, 101 for a cancelled one, 100 otherwise, unless
    // scripted. An answer about a held document carries its protocol and registered events.
    QString Consulta(xmlNode* m, const CenarioSefaz& c) {
        const QString chave = Texto(m, "chNFe");
        const QString tpAmb = Texto(m, "tpAmb");
        const bool conhecida = protocolos.count(chave) > 0;
        const int cStat =
            c.cStat ? c.cStat : (!conhecida ? 217 : (cancelados.count(chave) ? 101 : 100));
        QString r = QStringLiteral("<retConsSitNFe xmlns=\"") + QString::fromLatin1(kNFe) +
                    QStringLiteral("\" versao=\"4.00\">") +
                    Cabecalho(tpAmb, cStat, c.xMotivo, chave.left(2)) + Elemento("chNFe", chave);
        // The statuses that speak of a document the authority has on file, whether authorised,
        // cancelled or denied. The others are answered without a protocol.
        const bool comProtocolo = Autorizado(cStat) || cStat == 101 || cStat == 135 ||
                                  cStat == 151 || cStat == 155 || cStat == 110 || cStat == 301 ||
                                  cStat == 302;
        if (comProtocolo) {
            // A scenario may claim a document the fake has not seen. It then makes up a protocol
            // with status 100 and keeps it, so later queries without a scenario find the document
            // too. The empty NFe text keeps it out of the distribution.
            if (!conhecida)
                Protocolar(tpAmb, {chave, {}, {}}, 100, {}, true);
            r += QString::fromUtf8(protocolos[chave]);
            if (const auto ev = eventos.find(chave); ev != eventos.end())
                for (const QByteArray& proc : ev->second)
                    r += QString::fromUtf8(proc);
        }
        return r + QStringLiteral("</retConsSitNFe>");
    }

    // Unless scripted: 224 for a range whose end comes before its start, 241
    // when a number of the range belongs to a document it authorised, 563 for
    // a range it already voided as it is, 256 when the range meets another
    // voided one, 102 otherwise.
    QString Inutilizacao(xmlNode* m, const CenarioSefaz& c) {
        Inutilizada pedida{Texto(m, "CNPJ"),
                           Texto(m, "mod"),
                           Texto(m, "serie").toInt(),
                           Texto(m, "nNFIni").toLongLong(),
                           Texto(m, "nNFFin").toLongLong(),
                           {}};
        // An index and not a pointer, since the push_back below may move the elements.
        std::optional<size_t> mesma;
        bool sobrepoe = false;
        for (size_t i = 0; i < inutilizacoes.size(); ++i) {
            const Inutilizada& f = inutilizacoes[i];
            // Two ranges miss each other when one ends before the other starts. With 10 to 20
            // voided, asking for 21 to 30 is skipped here, 15 to 25 overlaps and gives 256, and 10
            // to 20 again gives 563.
            if (!f.MesmaSerie(pedida) || f.fim < pedida.inicio || f.inicio > pedida.fim)
                continue;
            if (f.inicio == pedida.inicio && f.fim == pedida.fim)
                mesma = i;
            sobrepoe = true;
        }
        // Cancelled documents count as well, because their protocols stay in the map: a number
        // once authorised cannot be voided afterwards.
        bool usada = false;
        for (const auto& par : protocolos)
            usada = usada || pedida.Contem(NumeroDaChave(par.first));
        // The order matters where several cases hold. An identical range also sets `sobrepoe`, so
        // 563 has to be asked before 256, and a used number outranks both.
        const int cStat = c.cStat                      ? c.cStat
                          : pedida.fim < pedida.inicio ? 224
                          : usada                      ? 241
                          : mesma                      ? 563
                          : sobrepoe                   ? 256
                                                       : 102;
        const QString tpAmb = Texto(m, "tpAmb");
        QString r =
            QStringLiteral("<retInutNFe xmlns=\"") + QString::fromLatin1(kNFe) +
            QStringLiteral("\" versao=\"4.00\"><infInut>") + Elemento("tpAmb", tpAmb) +
            Elemento("verAplic", kVerAplic) + Elemento("cStat", QString::number(cStat)) +
            Elemento("xMotivo", c.xMotivo.isEmpty() ? SefazFalsa::Motivo(cStat) : c.xMotivo) +
            Elemento("cUF", Texto(m, "cUF"));
        if (cStat == 102 || cStat == 563) {
            // Registers the range only if the same one is not there yet. A repeated request thus
            // gets the protocol of the first voiding, and a scripted 102 or 563 for an unknown
            // range still leaves a record with a protocol to return.
            if (!mesma) {
                pedida.nProt = NovoNumero(Texto(m, "cUF"));
                inutilizacoes.push_back(pedida);
                mesma = inutilizacoes.size() - 1;
            }
            const QString protocolo = inutilizacoes[*mesma].nProt;
            r += Elemento("ano", Texto(m, "ano")) + Elemento("CNPJ", Texto(m, "CNPJ")) +
                 Elemento("mod", Texto(m, "mod")) + Elemento("serie", Texto(m, "serie")) +
                 Elemento("nNFIni", Texto(m, "nNFIni")) + Elemento("nNFFin", Texto(m, "nNFFin")) +
                 Elemento("dhRecbto", DataHora()) + Elemento("nProt", protocolo);
        } else {
            r += Elemento("dhRecbto", DataHora());
        }
        return r + QStringLiteral("</infInut></retInutNFe>");
    }

    // The status of an event nobody scripted: the cancellation of a document
    // it never authorised 217; a second cancellation, or an event of the same
    // type and sequence it already registered for the key, 573.
    int SituacaoEvento(const QString& chave, const QString& tipo, const QString& sequencia) const {
        const bool cancelamento = tipo == u"110111";
        // Applies to cancellations alone: other events are accepted even for a key the fake does
        // not know.
        if (cancelamento && !protocolos.count(chave))
            return 217;
        // Looks at the key and not at the sequence, so a second cancellation with nSeqEvento 2 is
        // refused too.
        if (cancelamento && cancelados.count(chave))
            return 573;
        if (const auto ev = eventos.find(chave); ev != eventos.end())
            for (const QByteArray& proc : ev->second)
                if (CampoDe(proc, "tpEvento") == tipo &&
                    CampoDe(proc, "nSeqEvento").toInt() == sequencia.toInt())
                    return 573;
        return 135;
    }

    // Answers a batch of events one by one. `texto` is the message as serialised by Atende, from
    // which the events are cut for the stored procEventoNFe. Unless the batch status is 128, no
    // event is looked at.
    QString Evento(xmlNode* m, const QByteArray& texto, const CenarioSefaz& c) {
        const QString tpAmb = Texto(m, "tpAmb");
        const QString cOrgao = Texto(m, "cOrgao");
        const int cStat = c.cStat ? c.cStat : 128;
        QString r =
            QStringLiteral("<retEnvEvento xmlns=\"") + QString::fromLatin1(kNFe) +
            QStringLiteral("\" versao=\"1.00\">") + Elemento("idLote", Texto(m, "idLote")) +
            Elemento("tpAmb", tpAmb) + Elemento("verAplic", kVerAplic) +
            Elemento("cOrgao", cOrgao) + Elemento("cStat", QString::number(cStat)) +
            Elemento("xMotivo", c.xMotivo.isEmpty() ? SefazFalsa::Motivo(cStat) : c.xMotivo);
        if (cStat == 128) {
            const QList<QByteArray> textos = Pedacos(texto, "evento");
            int i = 0;
            for (xmlNode* f = m->children; f; f = f->next) {
                // Skips idLote and white space without advancing `i`, which counts events only, as
                // the list of cut-out texts does.
                if (f->type != XML_ELEMENT_NODE || !xmlStrEqual(f->name, BAD_CAST "evento"))
                    continue;
                const QString chave = Texto(f, "chNFe");
                const QString tipo = Texto(f, "tpEvento");
                // Decided inside the loop, after the earlier events of the batch were registered:
                // of two equal events in one batch, the second gets 573.
                const int item =
                    c.cStatItem ? c.cStatItem : SituacaoEvento(chave, tipo, Texto(f, "nSeqEvento"));
                // These are the statuses that mean the event was registered; only then does it get
                // a protocol number, a place in `eventos` and an entry in the distribution.
                const bool registrado = item == 135 || item == 136 || item == 155;
                // Taken once, so that the answer and the distributed summary show the same time.
                const QString dhReg = DataHora();
                const QString nProt = registrado ? NovoNumero(chave.left(2)) : QString();
                QString ret = QStringLiteral("<retEvento versao=\"1.00\"><infEvento>") +
                              Elemento("tpAmb", tpAmb) + Elemento("verAplic", kVerAplic) +
                              Elemento("cOrgao", Texto(f, "cOrgao")) +
                              Elemento("cStat", QString::number(item)) +
                              Elemento("xMotivo", c.xMotivoItem.isEmpty() ? SefazFalsa::Motivo(item)
                                                                          : c.xMotivoItem) +
                              Elemento("chNFe", chave) + Elemento("tpEvento", tipo) +
                              Elemento("xEvento", Texto(f, "descEvento")) +
                              Elemento("nSeqEvento", Texto(f, "nSeqEvento")) +
                              Elemento("dhRegEvento", dhReg);
                if (registrado)
                    ret += Elemento("nProt", nProt);
                ret += QStringLiteral("</infEvento></retEvento>");
                r += ret;
                if (registrado && i < textos.size()) {
                    const QByteArray proc = QByteArrayLiteral("<procEventoNFe versao=\"1.00\" "
                                                              "xmlns=\"") +
                                            kNFe + "\">" + textos.at(i) + ret.toUtf8() +
                                            "</procEventoNFe>";
                    eventos[chave].append(proc);
                    DistribuiEvento(Acha(f, "infEvento"), chave, dhReg, nProt, proc);
                    // From here on Consulta answers 101 for the key and a further cancellation
                    // gives 573.
                    if (tipo == u"110111")
                        cancelados.insert(chave);
                }
                ++i;
            }
        }
        return r + QStringLiteral("</retEnvEvento>");
    }

    // The fields of the messages checked without a schema; empty when right.
    static QString Campos(ServicoSefaz s, xmlNode* m) {
        // True when the text has between `min` and `max` characters and consists of digits; equal
        // limits ask for an exact length.
        const auto digitos = [](const QString& t, int min, int max) {
            if (t.size() < min || t.size() > max)
                return false;
            for (const QChar c : t)
                if (!c.isDigit())
                    return false;
            return true;
        };
        switch (s) {
        case ServicoSefaz::ConsultaCadastro: {
            if (Atributo(m, "versao").isEmpty())
                return QStringLiteral("ConsCad: sem versao");
            xmlNode* inf = Acha(m, "infCons");
            if (!inf || Texto(inf, "xServ") != u"CONS-CAD")
                return QStringLiteral("ConsCad: infCons/xServ CONS-CAD ausente");
            if (Texto(inf, "UF").size() != 2)
                return QStringLiteral("ConsCad: UF inválida");
            // Each comparison adds 1 when the element is present, so the sum is the number of
            // identifiers. Presence is counted and not content, so an empty element counts too and
            // then fails the digit check below.
            const int ids = (Acha(inf, "IE") != nullptr) + (Acha(inf, "CNPJ") != nullptr) +
                            (Acha(inf, "CPF") != nullptr);
            if (ids != 1)
                return QStringLiteral("ConsCad: um e só um de IE, CNPJ, CPF");
            if (Acha(inf, "CNPJ") && !digitos(Texto(inf, "CNPJ"), 14, 14))
                return QStringLiteral("ConsCad: CNPJ inválido");
            if (Acha(inf, "CPF") && !digitos(Texto(inf, "CPF"), 11, 11))
                return QStringLiteral("ConsCad: CPF inválido");
            if (Acha(inf, "IE") && !digitos(Texto(inf, "IE"), 2, 14))
                return QStringLiteral("ConsCad: IE inválida");
            return {};
        }
        case ServicoSefaz::AdministrarCSC: {
            const QString op = Texto(m, "indOp");
            if (Atributo(m, "versao").isEmpty())
                return QStringLiteral("admCscNFCe: sem versao");
            if (op != u"1" && op != u"2" && op != u"3")
                return QStringLiteral("admCscNFCe: indOp inválido");
            if (!digitos(Texto(m, "raizCNPJ"), 8, 8))
                return QStringLiteral("admCscNFCe: raizCNPJ inválida");
            // Two conditions in one: operation 3 must carry dadosCsc, and operations 1 and 2 must
            // not.
            if ((op == u"3") != (Acha(m, "dadosCsc") != nullptr))
                return QStringLiteral("admCscNFCe: dadosCsc só na revogação");
            return {};
        }
        case ServicoSefaz::DistribuicaoDFe: {
            // tpAmb, cUFAutor, CNPJ or CPF, then one of the three queries.
            QStringList filhos;
            for (xmlNode* f = m->children; f; f = f->next)
                if (f->type == XML_ELEMENT_NODE)
                    filhos << QString::fromUtf8(reinterpret_cast<const char*>(f->name));
            if (Atributo(m, "versao") != u"1.01")
                return QStringLiteral("distDFeInt: versao não é 1.01");
            // Checks number, names and order at once. The size is tested first, which keeps the
            // indexing that follows within the list.
            if (filhos.size() != 4 || filhos[0] != u"tpAmb" || filhos[1] != u"cUFAutor" ||
                (filhos[2] != u"CNPJ" && filhos[2] != u"CPF") ||
                (filhos[3] != u"distNSU" && filhos[3] != u"consNSU" && filhos[3] != u"consChNFe"))
                return QStringLiteral("distDFeInt: elementos fora da ordem: ") + filhos.join(u',');
            const QString tpAmb = Texto(m, "tpAmb");
            if (tpAmb != u"1" && tpAmb != u"2")
                return QStringLiteral("distDFeInt: tpAmb inválido");
            if (!digitos(Texto(m, "cUFAutor"), 2, 2))
                return QStringLiteral("distDFeInt: cUFAutor inválido");
            if (filhos[2] == u"CNPJ" ? !digitos(Texto(m, "CNPJ"), 14, 14)
                                     : !digitos(Texto(m, "CPF"), 11, 11))
                return QStringLiteral("distDFeInt: ") + filhos[2] + QStringLiteral(" inválido");
            // Each query with its single field and the exact digits expected: 15 for an NSU, 44
            // for a key.
            const struct {
                const char* grupo;
                const char* campo;
                int tamanho;
            } consultas[] = {
                {"distNSU", "ultNSU", 15}, {"consNSU", "NSU", 15}, {"consChNFe", "chNFe", 44}};
            for (const auto& q : consultas) {
                if (filhos[3] != QLatin1String(q.grupo))
                    continue;
                xmlNode* grupo = Acha(m, q.grupo);
                xmlNode* campo = PrimeiroFilho(grupo);
                // The field must be the only thing in its group after any leading text: a further
                // node, even white space, is refused through campo->next.
                if (!campo || !xmlStrEqual(campo->name, BAD_CAST q.campo) || campo->next ||
                    !digitos(Texto(campo), q.tamanho, q.tamanho))
                    return QStringLiteral("distDFeInt: ") + QLatin1String(q.grupo) +
                           QStringLiteral(" inválido");
            }
            return {};
        }
        default:
            return {};
        }
    }

    // CSC administration: 150 (query) unless scripted; 150 to 153 carry the codes.
    QString Csc(xmlNode* m, const CenarioSefaz& c) {
        // The codes 150 to 153 mean something else here than in the invoice services, where 150 is
        // a late authorisation. That is why this table is asked before SefazFalsa::Motivo.
        static const std::map<int, const char*> textos = {
            {150, "Consulta de CSC realizada"},
            {151, "CSC gerado com sucesso"},
            {152, "CSC revogado com sucesso"},
            {153, "CSC revogado com sucesso, novo CSC gerado"},
        };
        const int cStat = c.cStat ? c.cStat : 150;
        const auto t = textos.find(cStat);
        const QString motivo = !c.xMotivo.isEmpty() ? c.xMotivo
                               : t != textos.end()  ? QString::fromUtf8(t->second)
                                                    : SefazFalsa::Motivo(cStat);
        QString r = QStringLiteral("<retAdmCscNFCe xmlns=\"") + QString::fromLatin1(kNFe) +
                    QStringLiteral("\" versao=\"1.00\">") + Elemento("tpAmb", Texto(m, "tpAmb")) +
                    Elemento("indOp", Texto(m, "indOp")) +
                    Elemento("cStat", QString::number(cStat)) + Elemento("xMotivo", motivo);
        // Returns the same fixed pair whatever the operation; no code is really created or
        // revoked, and nothing is stored.
        if (cStat >= 150 && cStat <= 153)
            r += QStringLiteral("<dadosCsc>") + Elemento("idCsc", QStringLiteral("000001")) +
                 Elemento("CSC", QStringLiteral("CODIGO-SECRETO-0001")) +
                 QStringLiteral("</dadosCsc>");
        return r + QStringLiteral("</retAdmCscNFCe>");
    }

    // Registry: 111 (one registration) unless scripted; 112 also carries it.
    QString Cadastro(xmlNode* m, const CenarioSefaz& c) {
        xmlNode* inf = Acha(m, "infCons");
        const int cStat = c.cStat ? c.cStat : 111;
        const QString uf = Texto(inf, "UF");
        QString id;
        // Campos has let exactly one identifier through in a valid message, so the loop sets `id`
        // once.
        for (const char* nome : {"IE", "CNPJ", "CPF"})
            if (Acha(inf, nome))
                id = Elemento(nome, Texto(inf, nome));
        QString r =
            QStringLiteral("<retConsCad xmlns=\"") + QString::fromLatin1(kNFe) +
            QStringLiteral("\" versao=\"2.00\"><infCons>") + Elemento("verAplic", kVerAplic) +
            Elemento("cStat", QString::number(cStat)) +
            Elemento("xMotivo", c.xMotivo.isEmpty() ? SefazFalsa::Motivo(cStat) : c.xMotivo) +
            Elemento("UF", uf) + id + Elemento("dhCons", DataHora()) +
            Elemento("cUF", QStringLiteral("35"));
        if (cStat == 111 || cStat == 112)
            r += QStringLiteral("<infCad>") + Elemento("IE", QStringLiteral("111222333444")) +
                 Elemento("CNPJ", QStringLiteral("11222333000181")) + Elemento("UF", uf) +
                 Elemento("cSit", QStringLiteral("1")) +
                 Elemento("indCredNFe", QStringLiteral("1")) +
                 Elemento("indCredCTe", QStringLiteral("4")) +
                 Elemento("xNome", QStringLiteral("MERCADINHO BOM PRECO LTDA")) +
                 Elemento("dIniAtiv", QStringLiteral("2010-03-01")) + QStringLiteral("<ender>") +
                 Elemento("xLgr", QStringLiteral("RUA DAS FLORES")) +
                 Elemento("nro", QStringLiteral("100")) +
                 Elemento("cMun", QStringLiteral("3550308")) +
                 Elemento("xMun", QStringLiteral("SAO PAULO")) +
                 Elemento("CEP", QStringLiteral("1001000")) + QStringLiteral("</ender></infCad>");
        return r + QStringLiteral("</infCons></retConsCad>");
    }

    // ---- state kept across runs

    QByteArray Estado() const {
        QJsonObject autorizados;
        for (const auto& [chave, prot] : protocolos)
            autorizados.insert(chave, QString::fromUtf8(prot));
        QJsonObject registrados;
        for (const auto& [chave, procs] : eventos) {
            QJsonArray lista;
            for (const QByteArray& proc : procs)
                lista.append(QString::fromUtf8(proc));
            registrados.insert(chave, lista);
        }
        QJsonArray canceladas;
        for (const QString& chave : cancelados)
            canceladas.append(chave);
        QJsonArray faixas;
        for (const Inutilizada& f : inutilizacoes)
            faixas.append(QJsonObject{{QStringLiteral("CNPJ"), f.cnpj},
                                      {QStringLiteral("mod"), f.mod},
                                      {QStringLiteral("serie"), f.serie},
                                      {QStringLiteral("nNFIni"), f.inicio},
                                      {QStringLiteral("nNFFin"), f.fim},
                                      {QStringLiteral("nProt"), f.nProt}});
        // LeEstado checks the version and the type of each of these fields; a change to the format
        // has to be made on both sides.
        const QJsonObject estado{{QStringLiteral("versao"), 1},
                                 {QStringLiteral("contador"), Contador().load()},
                                 {QStringLiteral("protocolos"), autorizados},
                                 {QStringLiteral("eventos"), registrados},
                                 {QStringLiteral("cancelados"), canceladas},
                                 {QStringLiteral("inutilizacoes"), faixas}};
        return QJsonDocument(estado).toJson(QJsonDocument::Indented);
    }

    // Takes over the state a file of Estado holds; false (and nothing taken)
    // when the text is not one.
    bool LeEstado(const QByteArray& texto) {
        QJsonParseError erro{};
        const QJsonDocument doc = QJsonDocument::fromJson(texto, &erro);
        const QJsonObject o = doc.object();
        if (erro.error != QJsonParseError::NoError || !doc.isObject() ||
            o.value(QStringLiteral("versao")).toInt() != 1 ||
            !o.value(QStringLiteral("contador")).isDouble() ||
            !o.value(QStringLiteral("protocolos")).isObject() ||
            !o.value(QStringLiteral("eventos")).isObject() ||
            !o.value(QStringLiteral("cancelados")).isArray() ||
            !o.value(QStringLiteral("inutilizacoes")).isArray())
            return false;
        std::map<QString, QByteArray> autorizados;
        const QJsonObject prots = o.value(QStringLiteral("protocolos")).toObject();
        for (auto it = prots.begin(); it != prots.end(); ++it) {
            // Checks just the beginning of the text, enough to notice a foreign value; the
            // protocol itself is not parsed.
            if (!it.value().isString() || !it.value().toString().startsWith(u"<protNFe"))
                return false;
            autorizados[it.key()] = it.value().toString().toUtf8();
        }
        std::map<QString, QList<QByteArray>> registrados;
        const QJsonObject evs = o.value(QStringLiteral("eventos")).toObject();
        for (auto it = evs.begin(); it != evs.end(); ++it) {
            if (!it.value().isArray())
                return false;
            for (const QJsonValue proc : it.value().toArray()) {
                if (!proc.isString() || !proc.toString().startsWith(u"<procEventoNFe"))
                    return false;
                registrados[it.key()].append(proc.toString().toUtf8());
            }
        }
        std::set<QString> canceladas;
        for (const QJsonValue chave : o.value(QStringLiteral("cancelados")).toArray()) {
            if (!chave.isString())
                return false;
            canceladas.insert(chave.toString());
        }
        std::vector<Inutilizada> faixas;
        for (const QJsonValue v : o.value(QStringLiteral("inutilizacoes")).toArray()) {
            const QJsonObject f = v.toObject();
            for (const char* campo : {"CNPJ", "mod", "nProt"})
                if (!f.value(QLatin1String(campo)).isString())
                    return false;
            for (const char* campo : {"serie", "nNFIni", "nNFFin"})
                if (!f.value(QLatin1String(campo)).isDouble())
                    return false;
            faixas.push_back({f.value(QStringLiteral("CNPJ")).toString(),
                              f.value(QStringLiteral("mod")).toString(),
                              f.value(QStringLiteral("serie")).toInt(),
                              f.value(QStringLiteral("nNFIni")).toInteger(),
                              f.value(QStringLiteral("nNFFin")).toInteger(),
                              f.value(QStringLiteral("nProt")).toString()});
        }
        protocolos = std::move(autorizados);
        eventos = std::move(registrados);
        cancelados = std::move(canceladas);
        inutilizacoes = std::move(faixas);
        // Raises the counter and does not set it, because another fake in this process may already
        // have gone past the stored value.
        ContadorNoMinimo(o.value(QStringLiteral("contador")).toInteger());
        return true;
    }

    // Loads the file if there is one, then writes the state back. Loading replaces what is in
    // memory, so it belongs before the first request. A file that cannot be opened throws; one
    // that opens but cannot be understood is renamed and the fake goes on without documents.
    void GuardaEstadoEm(const QString& arquivo) {
        QFile f(arquivo);
        if (f.exists()) {
            if (!f.open(QIODevice::ReadOnly))
                throw std::runtime_error(
                    (arquivo + QStringLiteral(": ") + f.errorString()).toStdString());
            const QByteArray texto = f.readAll();
            f.close();
            if (!LeEstado(texto)) {
                // Kept for whoever looks into it; the numbers it counted are
                // unknown, so the counter moves past any it may have reached
                // (the clock's seconds, far beyond a day's protocols).
                const QString aparte =
                    arquivo + QStringLiteral(".danificado-") +
                    QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
                if (::rename(QFile::encodeName(arquivo).constData(),
                             QFile::encodeName(aparte).constData()) != 0)
                    throw ErroArquivo(arquivo, "pôr de lado");
                qWarning("SefazFalsa: estado danificado em %s, posto de lado em %s; "
                         "começa sem documentos",
                         qPrintable(arquivo), qPrintable(aparte));
                // Seconds since the epoch have ten digits, such as 1750000000, and so still fit
                // the ten-digit field in NovoNumero.
                ContadorNoMinimo(QDateTime::currentSecsSinceEpoch());
            }
        }
        arquivoEstado = arquivo;
        // Written at once, so that a place that cannot be written to shows up here and not in the
        // middle of a test, when an answer has to be kept.
        GravaAtomico(arquivoEstado, Estado());
    }

    // ---- one request

    RespostaFalsa Atende(ServicoSefaz s, const RequisicaoRecebida& recebida) {
        std::lock_guard guarda(trava);
        alterado = false;
        RequisicaoSefaz reg;
        reg.servico = s;
        reg.caminho = recebida.caminho;
        reg.envelope = recebida.corpo;
        reg.tipoConteudo = recebida.cabecalho("Content-Type");
        reg.soapAction = recebida.cabecalho("SOAPAction");
        reg.assuntoCertificado = recebida.assuntoCertificado;

        const DadosServico& dados = Dados(s);
        // Both documents are declared out here because `mensagem` points into one of them and is
        // used until the answer has been built.
        DocPtr doc;
        DocPtr docZip;
        bool compactado = false;
        // The text Autorizacao cuts the NFe elements from; for a zipped batch it is replaced by
        // the unpacked text, so the offsets fit the parsed document.
        QByteArray bruto = recebida.corpo;
        xmlNode* mensagem = nullptr;
        if (!reg.tipoConteudo.toLower().startsWith("application/soap+xml")) {
            reg.erroEnvelope = QStringLiteral("Content-Type não é de SOAP 1.2: ") +
                               QString::fromLatin1(reg.tipoConteudo);
        } else if (doc = Le(recebida.corpo, reg.erroEnvelope); doc) {
            xmlNode* raiz = xmlDocGetRootElement(doc.get());
            xmlNode* corpo = PrimeiroFilho(raiz);
            // Steps over a Header and any text nodes between the elements; a missing Body ends the
            // walk with null, which the calls below accept.
            while (corpo && !Casa(corpo, "Body", kSoap12))
                corpo = corpo->next;
            xmlNode* dadosMsg = PrimeiroFilho(corpo);
            if (dadosMsg)
                reg.elementoCorpo =
                    QString::fromUtf8(reinterpret_cast<const char*>(dadosMsg->name));
            // Mato Grosso's registry query: its own body element around nfeDadosMsg.
            if (s == ServicoSefaz::ConsultaCadastro &&
                Casa(dadosMsg, "consultaCadastro", kWsdl + dados.wsdl))
                dadosMsg = PrimeiroFilho(dadosMsg);
            // The national service always has its operation's element around it.
            const bool semOperacao = s == ServicoSefaz::DistribuicaoDFe &&
                                     !Casa(dadosMsg, "nfeDistDFeInteresse", kWsdl + dados.wsdl);
            if (s == ServicoSefaz::DistribuicaoDFe)
                dadosMsg = semOperacao ? nullptr : PrimeiroFilho(dadosMsg);
            mensagem = PrimeiroFilho(dadosMsg);
            // A zipped batch: its body element holds the gzip of the batch
            // text in Base64, read here as if it had been sent plain.
            if (s == ServicoSefaz::Autorizacao &&
                Casa(dadosMsg, "nfeDadosMsgZip", kWsdl + dados.wsdl)) {
                // Unreadable Base64 or gzip gives an empty text, which leaves docZip null and is
                // reported in the chain below.
                const QByteArray texto =
                    Descompacta(QByteArray::fromBase64(Texto(dadosMsg).toLatin1()));
                QString erroZip;
                docZip = texto.isEmpty() ? nullptr : Le(texto, erroZip);
                mensagem = docZip ? xmlDocGetRootElement(docZip.get()) : nullptr;
                bruto = texto;
                compactado = true;
            }
            // Checks from the outside in, so the first problem reported is the outermost one. The
            // nodes were gathered above without judging them; this chain alone decides whether
            // they are acceptable.
            if (!Casa(raiz, "Envelope", kSoap12))
                reg.erroEnvelope = QStringLiteral("raiz não é o Envelope de SOAP 1.2");
            else if (!corpo)
                reg.erroEnvelope = QStringLiteral("Envelope sem Body");
            else if (semOperacao)
                reg.erroEnvelope = QStringLiteral("Body sem nfeDistDFeInteresse");
            else if (s == ServicoSefaz::DistribuicaoDFe && Acha(raiz, "Header"))
                reg.erroEnvelope = QStringLiteral("Envelope com Header");
            else if (compactado && !docZip)
                reg.erroEnvelope = QStringLiteral("nfeDadosMsgZip sem lote gzip legível");
            else if (!compactado && !Casa(dadosMsg, "nfeDadosMsg", kWsdl + dados.wsdl))
                reg.erroEnvelope =
                    QStringLiteral("Body sem nfeDadosMsg de ") + QLatin1String(dados.wsdl);
            else if (!Casa(mensagem, dados.elemento, kNFe))
                reg.erroEnvelope =
                    QStringLiteral("nfeDadosMsg sem ") + QLatin1String(dados.elemento);
            else if (s == ServicoSefaz::AdministrarCSC) {
                // This service still takes the SOAP header.
                xmlNode* cab = Acha(raiz, "nfeCabecMsg");
                if (!cab || !Casa(cab, "nfeCabecMsg", kWsdl + dados.wsdl) ||
                    Texto(cab, "cUF").isEmpty() || Texto(cab, "versaoDados").isEmpty())
                    reg.erroEnvelope =
                        QStringLiteral("Header sem nfeCabecMsg com cUF e versaoDados");
            }
        }
        // An empty error also guarantees that `mensagem` is not null: each path that leaves it
        // null has set an error, and the chain above ends by matching it against the expected
        // element.
        if (reg.erroEnvelope.isEmpty()) {
            reg.elemento = QString::fromUtf8(reinterpret_cast<const char*>(mensagem->name));
            reg.mensagem = Serializa(compactado ? docZip.get() : doc.get(), mensagem);
            QString esquema = QString::fromLatin1(dados.esquema);
            // Cancellations have a more specific schema than the general event batch. The first
            // tpEvento found decides for the whole message.
            if (s == ServicoSefaz::RecepcaoEvento && Texto(mensagem, "tpEvento") == u"110111")
                esquema = QStringLiteral("envEventoCancNFe_v1.00.xsd");
            reg.erroSchema = dados.esquema ? Valida(mensagem, esquema) : Campos(s, mensagem);
        }
        // Recorded before the scenario is applied, so a test also sees requests that were answered
        // with an HTTP error or a fixed body, along with the errors found in them.
        recebidas.push_back(reg);

        const CenarioSefaz cenario = Proximo(s);
        RespostaFalsa resposta;
        resposta.tipo = kTipoSoap;
        // The first three cases return here, before the envelope error is considered and without
        // touching the authority's state. A Travamento only sets the delay and then continues like
        // a normal answer.
        switch (cenario.tipo) {
        case CenarioSefaz::ErroHttp:
            resposta.status = cenario.statusHttp;
            resposta.corpo = cenario.corpo.isEmpty()
                                 ? Falha("soap:Receiver", QStringLiteral("Erro no servidor"))
                                 : cenario.corpo;
            return resposta;
        case CenarioSefaz::EnvelopeMalformado:
            // The first 200 bytes end inside the Envelope start tag, so the text cannot be parsed
            // whatever the service.
            resposta.corpo = Envelope(s, QStringLiteral("<ret")).left(200);
            return resposta;
        case CenarioSefaz::CorpoFixo:
            resposta.corpo = cenario.corpo;
            return resposta;
        case CenarioSefaz::Travamento:
            resposta.atraso = cenario.atraso;
            break;
        case CenarioSefaz::Resposta:
            break;
        }
        if (!reg.erroEnvelope.isEmpty()) {
            resposta.status = 500;
            resposta.corpo = Falha("soap:Sender", reg.erroEnvelope);
            return resposta;
        }
        // A schema error overrides whatever was scripted. None of the answer builders registers
        // anything for 215, so an invalid message leaves no trace in the state.
        const CenarioSefaz efetivo = reg.erroSchema.isEmpty() ? cenario : CenarioSefaz::Codigo(215);
        QString texto;
        switch (s) {
        case ServicoSefaz::StatusServico:
            texto = Status(mensagem, efetivo);
            break;
        case ServicoSefaz::Autorizacao:
            // Gets the raw text along with the tree, because the authorised document has to be
            // distributed with the bytes that were signed.
            texto = Autorizacao(mensagem, bruto, efetivo);
            break;
        case ServicoSefaz::RetAutorizacao:
            texto = RetAutorizacao(mensagem, efetivo);
            break;
        case ServicoSefaz::ConsultaProtocolo:
            texto = Consulta(mensagem, efetivo);
            break;
        case ServicoSefaz::Inutilizacao:
            texto = Inutilizacao(mensagem, efetivo);
            break;
        case ServicoSefaz::RecepcaoEvento:
            texto = Evento(mensagem, reg.mensagem, efetivo);
            break;
        case ServicoSefaz::ConsultaCadastro:
            texto = Cadastro(mensagem, efetivo);
            break;
        case ServicoSefaz::AdministrarCSC:
            texto = Csc(mensagem, efetivo);
            break;
        case ServicoSefaz::DistribuicaoDFe:
            texto = Distribuicao(mensagem, efetivo);
            break;
        }
        // What it answered must outlive a restart; when it cannot be kept the
        // client is told to try again, not that it stands.
        if (alterado && !arquivoEstado.isEmpty()) {
            try {
                GravaAtomico(arquivoEstado, Estado());
            } catch (const std::exception& e) {
                qCritical("SefazFalsa: estado não gravado: %s", e.what());
                resposta.status = 500;
                resposta.corpo = Falha("soap:Receiver", QStringLiteral("Erro no servidor"));
                return resposta;
            }
        }
        // Works once, for the first answer that changed the state, and comes after the save: a
        // process stopped during the wait has the change on disk while its client has no answer.
        // If the scenario asks for a delay as well, the longer of the two counts.
        if (alterado && seguraGravada > std::chrono::milliseconds::zero()) {
            resposta.atraso = std::max(resposta.atraso, seguraGravada);
            // The line tells an observing process that the wait has begun; it is flushed so that
            // it arrives before the wait is over.
            std::fprintf(stderr, "resposta gravada retida por %lld ms\n",
                         static_cast<long long>(seguraGravada.count()));
            std::fflush(stderr);
            seguraGravada = std::chrono::milliseconds::zero();
        }
        resposta.corpo = Envelope(s, texto);
        return resposta;
    }
};

// Sets up libxml2 before the server can hand requests to its handlers, since xmlInitParser should
// run before the library is used from several threads.
SefazFalsa::SefazFalsa(const AcTeste& ac, int porta) {
    xmlInitParser();
    d = std::make_unique<Impl>(ac, porta);
    for (const DadosServico& dados : kServicos) {
        const ServicoSefaz s = dados.servico;
        d->servidor.trata(QString::fromLatin1(dados.caminho),
                          [this, s](const RequisicaoRecebida& r) { return d->Atende(s, r); });
    }
}

// Defined here, where Impl is a complete type, as the unique_ptr that holds it requires.
SefazFalsa::~SefazFalsa() = default;

QString SefazFalsa::url(ServicoSefaz servico) const {
    return d->servidor.url() + QLatin1String(Dados(servico).caminho);
}

QString SefazFalsa::caminhoAc() const {
    return d->servidor.caminhoAc();
}

// Builds the lines of a service table: a section such as [NFCe_SP_H] with the state's services and
// public addresses, then one for the national service, [NFe_AN_H]. The service addresses are the
// same in both environments; the section names and the QR-code and consultation addresses differ.
QStringList SefazFalsa::TabelaServicos(const QString& modelo, const QString& uf,
                                       bool producao) const {
    const QChar ambiente = producao ? u'P' : u'H';
    QStringList linhas{u'[' + modelo + u'_' + uf + u'_' + ambiente + u']'};
    QStringList nacionais{QStringLiteral("[NFe_AN_") + ambiente + u']'};
    // The conditional picks the list, so each row lands in its section with a single loop.
    for (const DadosServico& dados : kServicos)
        (dados.nacional ? nacionais : linhas)
            << QLatin1String(dados.chaveTabela) + u'=' + url(dados.servico);
    linhas << QStringLiteral("URL-QRCode_2.00=") + urlQRCode(producao)
           << QStringLiteral("URL-QRCode=") + urlQRCode(producao)
           << QStringLiteral("URL-ConsultaNFCe_2.00=") + urlConsulta(producao)
           << QStringLiteral("URL-ConsultaNFCe=") + urlConsulta(producao);
    // The state section first: tests add keys right after its header line.
    return linhas + nacionais;
}

QString SefazFalsa::urlQRCode(bool producao) const {
    return d->EnderecoPublico("qrcode", producao);
}

QString SefazFalsa::urlConsulta(bool producao) const {
    return d->EnderecoPublico("consulta", producao);
}

// One rule per fake at most: naming the same rule again is harmless, a second one throws. It
// affects documents that arrive afterwards, since Autorizacao checks the rules on arrival.
void SefazFalsa::desliga(RegraSefaz regra) {
    std::lock_guard guarda(d->trava);
    if (!d->desligadas.empty() && !d->desligadas.count(regra))
        throw std::logic_error("a SEFAZ falsa desliga uma regra só");
    d->desligadas.insert(regra);
}

// Stays in force until replaced, and applies whenever the service's queue is empty.
void SefazFalsa::define(ServicoSefaz servico, const CenarioSefaz& cenario) {
    std::lock_guard guarda(d->trava);
    d->definidos[servico] = cenario;
}

// Takes effect on the next request that changes the state; requests in between that change nothing
// do not use it up. Zero cancels it.
void SefazFalsa::seguraProximaGravada(std::chrono::milliseconds tempo) {
    std::lock_guard guarda(d->trava);
    d->seguraGravada = tempo;
}

// Each call adds one answer for one request, served in the order added and ahead of the scenario
// set with define.
void SefazFalsa::enfileira(ServicoSefaz servico, const CenarioSefaz& cenario) {
    std::lock_guard guarda(d->trava);
    d->filas[servico].push_back(cenario);
}

// Returns a copy made under the lock, so the caller can go through it while further requests
// arrive.
std::vector<RequisicaoSefaz> SefazFalsa::requisicoes() const {
    std::lock_guard guarda(d->trava);
    return d->recebidas;
}

// Takes no lock itself, because requisicoes() does and the mutex is not recursive. The entries can
// be moved out, as they belong to the copy that call returned.
std::vector<RequisicaoSefaz> SefazFalsa::requisicoes(ServicoSefaz servico) const {
    std::vector<RequisicaoSefaz> r;
    for (RequisicaoSefaz& req : requisicoes())
        if (req.servico == servico)
            r.push_back(std::move(req));
    return r;
}

void SefazFalsa::guardaEstadoEm(const QString& arquivo) {
    std::lock_guard guarda(d->trava);
    d->GuardaEstadoEm(arquivo);
}

// The protNFe held for the key, or an empty array when there is none. Rejected and denied
// documents are not held.
QByteArray SefazFalsa::protocolo(const QString& chave) const {
    std::lock_guard guarda(d->trava);
    const auto it = d->protocolos.find(chave);
    return it == d->protocolos.end() ? QByteArray() : it->second;
}

// In ascending order of the key, as the map keeps them. Cancelled documents are still among them;
// cancelada tells them apart.
QStringList SefazFalsa::chavesAutorizadas() const {
    std::lock_guard guarda(d->trava);
    QStringList chaves;
    for (const auto& par : d->protocolos)
        chaves << par.first;
    return chaves;
}

bool SefazFalsa::cancelada(const QString& chave) const {
    std::lock_guard guarda(d->trava);
    return d->cancelados.count(chave) > 0;
}

// Both ends of a range count, so with 10 to 20 voided the answer is true for 10 and for 20 and
// false for 21.
bool SefazFalsa::inutilizada(const QString& cnpj, const QString& modelo, int serie,
                             qint64 numero) const {
    std::lock_guard guarda(d->trava);
    const NumeroNota n{cnpj, modelo, serie, numero};
    for (const Inutilizada& f : d->inutilizacoes)
        if (f.Contem(n))
            return true;
    return false;
}

} // namespace velk::teste
