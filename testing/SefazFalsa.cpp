#include "SefazFalsa.h"

#include "ServidorHttpsFalso.h"
#include "URelogio.h"

#include <QDir>
#include <QFile>
#include <deque>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>
#include <map>
#include <mutex>
#include <stdexcept>
#include <zlib.h>

namespace velk::teste {

namespace {

const QByteArray kSoap12 = QByteArrayLiteral("http://www.w3.org/2003/05/soap-envelope");
const QByteArray kNFe = QByteArrayLiteral("http://www.portalfiscal.inf.br/nfe");
const QByteArray kWsdl = QByteArrayLiteral("http://www.portalfiscal.inf.br/nfe/wsdl/");
const QByteArray kTipoSoap = QByteArrayLiteral("application/soap+xml; charset=utf-8");
const QString kVerAplic = QStringLiteral("SEFAZ-FALSA-4.00");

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

const DadosServico& Dados(ServicoSefaz servico) {
    for (const DadosServico& d : kServicos)
        if (d.servico == servico)
            return d;
    throw std::logic_error("serviço desconhecido");
}

struct LiberaDoc {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, LiberaDoc>;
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
    xmlResetLastError();
    DocPtr doc(xmlReadMemory(texto.constData(), static_cast<int>(texto.size()), nullptr, nullptr,
                             XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR));
    if (!doc) {
        const xmlError* e = xmlGetLastError();
        erro = e && e->message ? QString::fromUtf8(e->message).trimmed()
                               : QStringLiteral("XML inválido");
    }
    return doc;
}

bool Casa(const xmlNode* no, const char* nome, const QByteArray& ns) {
    return no && no->type == XML_ELEMENT_NODE && xmlStrEqual(no->name, BAD_CAST nome) && no->ns &&
           ns == reinterpret_cast<const char*>(no->ns->href);
}

xmlNode* PrimeiroFilho(xmlNode* no) {
    for (xmlNode* f = no ? no->children : nullptr; f; f = f->next)
        if (f->type == XML_ELEMENT_NODE)
            return f;
    return nullptr;
}

// First descendant element of that local name.
xmlNode* Acha(xmlNode* no, const char* nome) {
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

QString Texto(xmlNode* no) {
    if (!no)
        return {};
    xmlChar* c = xmlNodeGetContent(no);
    const QString r = QString::fromUtf8(reinterpret_cast<const char*>(c)).trimmed();
    xmlFree(c);
    return r;
}

QString Texto(xmlNode* raiz, const char* nome) {
    return Texto(Acha(raiz, nome));
}

QString Atributo(xmlNode* no, const char* nome) {
    if (!no)
        return {};
    xmlChar* c = xmlGetProp(no, BAD_CAST nome);
    const QString r = QString::fromUtf8(reinterpret_cast<const char*>(c));
    xmlFree(c);
    return r;
}

QByteArray Serializa(xmlDoc* doc, xmlNode* no) {
    std::unique_ptr<xmlBuffer, LiberaBuffer> buf(xmlBufferCreate());
    xmlNodeDump(buf.get(), doc, no, 0, 0);
    return QByteArray(reinterpret_cast<const char*>(xmlBufferContent(buf.get())),
                      xmlBufferLength(buf.get()));
}

QString Escapa(const QString& texto) {
    return texto.toHtmlEscaped();
}

QString Elemento(const char* nome, const QString& valor) {
    return QStringLiteral("<%1>%2</%1>").arg(QLatin1String(nome), Escapa(valor));
}

QString DataHora() {
    return Agora().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QStringLiteral("-03:00");
}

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
        qsizetype i = texto.indexOf(abre, de);
        while (i >= 0 && i + abre.size() < texto.size() && texto.at(i + abre.size()) != ' ' &&
               texto.at(i + abre.size()) != '>')
            i = texto.indexOf(abre, i + 1);
        if (i < 0)
            break;
        const qsizetype f = texto.indexOf(fecha, i);
        if (f < 0)
            break;
        r.append(texto.mid(i, f + fecha.size() - i));
        de = f + fecha.size();
    }
    return r;
}

// The data of a gzip container, read with zlib's own gzip decoder; empty
// when it is not one.
QByteArray Descompacta(const QByteArray& gzip) {
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        return {};
    QByteArray r;
    char bloco[16384];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.constData()));
    z.avail_in = static_cast<uInt>(gzip.size());
    int estado = Z_OK;
    while (estado == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(bloco);
        z.avail_out = sizeof bloco;
        estado = inflate(&z, Z_NO_FLUSH);
        r.append(bloco, qsizetype(sizeof bloco - z.avail_out));
    }
    inflateEnd(&z);
    return estado == Z_STREAM_END ? r : QByteArray();
}

// A gzip container built from Qt's zlib stream (header and Adler-32 cut off)
// with its own header and trailer: made apart from the component's routine,
// so reading it back checks that routine against another writer.
QByteArray GzipDaSefaz(const QByteArray& dados) {
    const QByteArray zlib = qCompress(dados, 9).mid(4); // Qt's 4-byte size prefix
    QByteArray r = QByteArray::fromHex("1f8b0800000000000003");
    r += zlib.mid(2, zlib.size() - 6);
    const auto anexa32 = [&r](quint32 v) {
        for (int i = 0; i < 4; ++i)
            r += static_cast<char>((v >> (8 * i)) & 0xff);
    };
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

struct NotaLote {
    QString chave;
    QString digVal;
    QByteArray nfe; // the NFe element as sent
};

// A document the national service hands out; its NSU is its position + 1.
struct Distribuido {
    QString esquema;
    QByteArray xml;
    QStringList interessados; // CNPJ or CPF of issuer, recipient, event author
};

struct Lote {
    std::vector<NotaLote> notas;
    int cStatItem = 0;
};

} // namespace

CenarioSefaz CenarioSefaz::Codigo(int cStat, int cStatItem) {
    CenarioSefaz c;
    c.cStat = cStat;
    c.cStatItem = cStatItem;
    return c;
}

CenarioSefaz CenarioSefaz::Http(int status) {
    CenarioSefaz c;
    c.tipo = ErroHttp;
    c.statusHttp = status;
    return c;
}

CenarioSefaz CenarioSefaz::Trava(std::chrono::milliseconds tempo) {
    CenarioSefaz c;
    c.tipo = Travamento;
    c.atraso = tempo;
    return c;
}

CenarioSefaz CenarioSefaz::Malformado() {
    CenarioSefaz c;
    c.tipo = EnvelopeMalformado;
    return c;
}

CenarioSefaz CenarioSefaz::Fixo(const QByteArray& corpo) {
    CenarioSefaz c;
    c.tipo = CorpoFixo;
    c.corpo = corpo;
    return c;
}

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
        {215, "Rejeição: Falha no schema XML"},
        {217, "Rejeição: NF-e não consta na base de dados da SEFAZ"},
        {241, "Rejeição: Um número da faixa já foi utilizado"},
        {539, "Rejeição: Duplicidade de NF-e, com diferença na Chave de Acesso"},
        {563, "Rejeição: Já existe pedido de Inutilização com a mesma faixa de inutilização"},
        {573, "Rejeição: Duplicidade de Evento"},
        {656, "Rejeição: Consumo Indevido"},
    };
    const auto it = textos.find(cStat);
    return it == textos.end() ? QStringLiteral("Rejeição: código %1").arg(cStat)
                              : QString::fromUtf8(it->second);
}

QString SefazFalsa::EsquemaResposta(ServicoSefaz servico) {
    return QStringLiteral(VELK_SCHEMAS_DIR "/") + QLatin1String(Dados(servico).esquemaResposta);
}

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

struct SefazFalsa::Impl {
    Impl(const AcTeste& ac, int porta) : servidor(ac, true, porta) {}

    mutable std::mutex trava;
    std::map<ServicoSefaz, CenarioSefaz> definidos;
    std::map<ServicoSefaz, std::deque<CenarioSefaz>> filas;
    std::vector<RequisicaoSefaz> recebidas;
    std::map<QString, std::unique_ptr<xmlSchema, LiberaEsquema>> esquemas;
    std::map<QString, QByteArray> protocolos;     // key -> protNFe
    std::map<QString, Lote> lotes;                // receipt number -> documents
    std::map<QString, QList<QByteArray>> eventos; // key -> procEventoNFe
    std::map<QString, bool> cancelados;           // key -> cancellation registered
    std::map<QString, QString> inutilizacoes;     // range -> protocol
    std::map<QString, QStringList> partes;        // key -> issuer and recipient
    std::vector<Distribuido> distribuidos;
    qint64 sequencia = 0;
    // Last: it stops (and waits for its handlers) before the state above goes.
    ServidorHttpsFalso servidor;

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

    QString NovoNumero(const QString& cUF) {
        ++sequencia;
        return QStringLiteral("1") + cUF.rightJustified(2, u'0').left(2) +
               Agora().toString(QStringLiteral("yy")) +
               QString::number(sequencia).rightJustified(10, u'0');
    }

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

    static void JuntaErro(void* destino, const xmlError* e) {
        if (!e || !e->message)
            return;
        auto* texto = static_cast<QString*>(destino);
        if (!texto->isEmpty())
            *texto += u'\n';
        *texto += QString::fromUtf8(e->message).trimmed();
    }

    QString Valida(xmlNode* mensagem, const QString& arquivo) {
        QString erro;
        xmlSchema* esquema = Esquema(arquivo, erro);
        if (!esquema)
            return erro;
        std::unique_ptr<xmlSchemaValidCtxt, LiberaValidacao> ctx(xmlSchemaNewValidCtxt(esquema));
        xmlSchemaSetValidStructuredErrors(
            ctx.get(), [](void* d, xmlErrorPtr e) { JuntaErro(d, e); }, &erro);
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

    static QByteArray Falha(const char* codigo, const QString& texto) {
        return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
                                 "xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\">"
                                 "<soap:Body><soap:Fault><soap:Code><soap:Value>") +
               codigo + "</soap:Value></soap:Code><soap:Reason><soap:Text xml:lang=\"pt-BR\">" +
               Escapa(texto).toUtf8() +
               "</soap:Text></soap:Reason></soap:Fault></soap:Body></soap:Envelope>";
    }

    QString ProtNFe(const QString& tpAmb, const QString& chave, const QString& digVal, int cStat,
                    const QString& xMotivo) {
        QString r = QStringLiteral("<protNFe versao=\"4.00\"><infProt>") +
                    Elemento("tpAmb", tpAmb) + Elemento("verAplic", kVerAplic) +
                    Elemento("chNFe", chave) + Elemento("dhRecbto", DataHora());
        if (Autorizado(cStat) || cStat == 110 || cStat == 301 || cStat == 302)
            r += Elemento("nProt", NovoNumero(chave.left(2)));
        if (!digVal.isEmpty())
            r += Elemento("digVal", digVal);
        r += Elemento("cStat", QString::number(cStat)) + Elemento("xMotivo", xMotivo) +
             QStringLiteral("</infProt></protNFe>");
        return r;
    }

    // The protocol of one document: kept when it authorises it.
    QString Protocolar(const QString& tpAmb, const NotaLote& nota, int cStat,
                       const QString& xMotivo) {
        const QString prot = ProtNFe(tpAmb, nota.chave, nota.digVal, cStat,
                                     xMotivo.isEmpty() ? SefazFalsa::Motivo(cStat) : xMotivo);
        if (Autorizado(cStat)) {
            protocolos[nota.chave] = prot.toUtf8();
            Distribui(nota, prot);
        }
        return prot;
    }

    // An authorised document becomes two of the national service: its summary
    // and the document with its protocol.
    void Distribui(const NotaLote& nota, const QString& prot) {
        if (nota.nfe.isEmpty())
            return;
        QString erro;
        DocPtr doc = Le(nota.nfe, erro);
        if (!doc)
            return;
        xmlNode* inf = Acha(xmlDocGetRootElement(doc.get()), "infNFe");
        xmlNode* emitente = Acha(inf, "emit");
        xmlNode* dest = Acha(inf, "dest");
        const auto documento = [](xmlNode* no) {
            const QString cnpj = Texto(no, "CNPJ");
            return cnpj.isEmpty() ? Texto(no, "CPF") : cnpj;
        };
        const auto elementoDocumento = [](xmlNode* no) {
            return Acha(no, "CNPJ") ? Elemento("CNPJ", Texto(no, "CNPJ"))
                                    : Elemento("CPF", Texto(no, "CPF"));
        };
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
        distribuidos.push_back({QStringLiteral("procNFe_v4.00.xsd"),
                                QByteArrayLiteral("<nfeProc xmlns=\"") + kNFe +
                                    "\" versao=\"4.00\">" + nota.nfe + protocolo + "</nfeProc>",
                                interessados});
    }

    // A registered event: its summary and the processed event, for the parties
    // of its document and its author.
    void DistribuiEvento(xmlNode* evento, const QString& chave, const QString& dhReg,
                         const QString& nProt, const QByteArray& proc) {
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

    static QString NSU(qint64 n) { return QString::number(n).rightJustified(15, u'0'); }

    // Distribution: by NSU, by key, or from the last NSU on (50 at most), only
    // what concerns the CNPJ or CPF asked; 137 when nothing does.
    QString Distribuicao(xmlNode* m, const CenarioSefaz& c) {
        const QString cnpj = Texto(m, "CNPJ");
        const QString interessado = cnpj.isEmpty() ? Texto(m, "CPF") : cnpj;
        std::vector<qint64> achados;
        const auto interessa = [&](qint64 nsu) {
            return nsu >= 1 && nsu <= qint64(distribuidos.size()) &&
                   distribuidos[size_t(nsu - 1)].interessados.contains(interessado);
        };
        if (xmlNode* cons = Acha(m, "consNSU")) {
            if (const qint64 nsu = Texto(cons, "NSU").toLongLong(); interessa(nsu))
                achados.push_back(nsu);
        } else if (xmlNode* ch = Acha(m, "consChNFe")) {
            const QString chave = Texto(ch, "chNFe");
            for (qint64 nsu = 1; nsu <= qint64(distribuidos.size()); ++nsu)
                if (interessa(nsu) && distribuidos[size_t(nsu - 1)].xml.contains(
                                          "<chNFe>" + chave.toUtf8() + "</chNFe>"))
                    achados.push_back(nsu);
        } else {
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

    QString Cabecalho(const QString& tpAmb, int cStat, const QString& xMotivo, const QString& cUF) {
        return Elemento("tpAmb", tpAmb) + Elemento("verAplic", kVerAplic) +
               Elemento("cStat", QString::number(cStat)) +
               Elemento("xMotivo", xMotivo.isEmpty() ? SefazFalsa::Motivo(cStat) : xMotivo) +
               Elemento("cUF", cUF) + Elemento("dhRecbto", DataHora());
    }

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
                const qsizetype i = qsizetype(notas.size());
                notas.push_back({Atributo(Acha(f, "infNFe"), "Id").mid(3),
                                 Texto(Acha(f, "Signature"), "DigestValue"),
                                 i < textos.size() ? textos.at(i) : QByteArray()});
            }
        const QString tpAmb = Texto(m, "tpAmb");
        const QString cUF = notas.empty() ? QStringLiteral("35") : notas.front().chave.left(2);
        const bool sincrono = Texto(m, "indSinc") == u"1";
        const int cStat = c.cStat ? c.cStat : (sincrono ? 104 : 103);
        QString r = QStringLiteral("<retEnviNFe xmlns=\"") + QString::fromLatin1(kNFe) +
                    QStringLiteral("\" versao=\"4.00\">") + Cabecalho(tpAmb, cStat, c.xMotivo, cUF);
        if (cStat == 104 && !notas.empty()) {
            r += Protocolar(tpAmb, notas.front(), c.cStatItem ? c.cStatItem : 100, c.xMotivoItem);
        } else if (cStat == 103) {
            const QString recibo = NovoNumero(cUF);
            lotes[recibo] = Lote{notas, c.cStatItem};
            r += QStringLiteral("<infRec>") + Elemento("nRec", recibo) +
                 Elemento("tMed", QStringLiteral("1")) + QStringLiteral("</infRec>");
        }
        return r + QStringLiteral("</retEnviNFe>");
    }

    QString RetAutorizacao(xmlNode* m, const CenarioSefaz& c) {
        const QString recibo = Texto(m, "nRec");
        const QString tpAmb = Texto(m, "tpAmb");
        const auto lote = lotes.find(recibo);
        const int cStat = c.cStat ? c.cStat : (lote != lotes.end() ? 104 : 106);
        const QString cUF = recibo.mid(1, 2);
        QString r =
            QStringLiteral("<retConsReciNFe xmlns=\"") + QString::fromLatin1(kNFe) +
            QStringLiteral("\" versao=\"4.00\">") + Elemento("tpAmb", tpAmb) +
            Elemento("verAplic", kVerAplic) + Elemento("nRec", recibo) +
            Elemento("cStat", QString::number(cStat)) +
            Elemento("xMotivo", c.xMotivo.isEmpty() ? SefazFalsa::Motivo(cStat) : c.xMotivo) +
            Elemento("cUF", cUF) + Elemento("dhRecbto", DataHora());
        if (cStat == 104 && lote != lotes.end())
            for (const NotaLote& nota : lote->second.notas) {
                const int item = c.cStatItem              ? c.cStatItem
                                 : lote->second.cStatItem ? lote->second.cStatItem
                                                          : 100;
                r += Protocolar(tpAmb, nota, item, c.xMotivoItem);
            }
        return r + QStringLiteral("</retConsReciNFe>");
    }

    QString Consulta(xmlNode* m, const CenarioSefaz& c) {
        const QString chave = Texto(m, "chNFe");
        const QString tpAmb = Texto(m, "tpAmb");
        const bool conhecida = protocolos.count(chave) > 0;
        const int cStat =
            c.cStat ? c.cStat : (!conhecida ? 217 : (cancelados.count(chave) ? 101 : 100));
        QString r = QStringLiteral("<retConsSitNFe xmlns=\"") + QString::fromLatin1(kNFe) +
                    QStringLiteral("\" versao=\"4.00\">") +
                    Cabecalho(tpAmb, cStat, c.xMotivo, chave.left(2)) + Elemento("chNFe", chave);
        const bool comProtocolo = Autorizado(cStat) || cStat == 101 || cStat == 135 ||
                                  cStat == 151 || cStat == 155 || cStat == 110 || cStat == 301 ||
                                  cStat == 302;
        if (comProtocolo) {
            if (!conhecida)
                Protocolar(tpAmb, {chave, {}, {}}, 100, {});
            r += QString::fromUtf8(protocolos[chave]);
            if (const auto ev = eventos.find(chave); ev != eventos.end())
                for (const QByteArray& proc : ev->second)
                    r += QString::fromUtf8(proc);
        }
        return r + QStringLiteral("</retConsSitNFe>");
    }

    QString Inutilizacao(xmlNode* m, const CenarioSefaz& c) {
        const int cStat = c.cStat ? c.cStat : 102;
        const QString tpAmb = Texto(m, "tpAmb");
        QString r =
            QStringLiteral("<retInutNFe xmlns=\"") + QString::fromLatin1(kNFe) +
            QStringLiteral("\" versao=\"4.00\"><infInut>") + Elemento("tpAmb", tpAmb) +
            Elemento("verAplic", kVerAplic) + Elemento("cStat", QString::number(cStat)) +
            Elemento("xMotivo", c.xMotivo.isEmpty() ? SefazFalsa::Motivo(cStat) : c.xMotivo) +
            Elemento("cUF", Texto(m, "cUF"));
        if (cStat == 102 || cStat == 563) {
            const QString faixa = Texto(m, "CNPJ") + Texto(m, "mod") + Texto(m, "serie") + u'-' +
                                  Texto(m, "nNFIni") + u'-' + Texto(m, "nNFFin");
            QString& protocolo = inutilizacoes[faixa];
            if (protocolo.isEmpty())
                protocolo = NovoNumero(Texto(m, "cUF"));
            r += Elemento("ano", Texto(m, "ano")) + Elemento("CNPJ", Texto(m, "CNPJ")) +
                 Elemento("mod", Texto(m, "mod")) + Elemento("serie", Texto(m, "serie")) +
                 Elemento("nNFIni", Texto(m, "nNFIni")) + Elemento("nNFFin", Texto(m, "nNFFin")) +
                 Elemento("dhRecbto", DataHora()) + Elemento("nProt", protocolo);
        } else {
            r += Elemento("dhRecbto", DataHora());
        }
        return r + QStringLiteral("</infInut></retInutNFe>");
    }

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
                if (f->type != XML_ELEMENT_NODE || !xmlStrEqual(f->name, BAD_CAST "evento"))
                    continue;
                const int item = c.cStatItem ? c.cStatItem : 135;
                const bool registrado = item == 135 || item == 136 || item == 155;
                const QString chave = Texto(f, "chNFe");
                const QString tipo = Texto(f, "tpEvento");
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
                    if (tipo == u"110111")
                        cancelados[chave] = true;
                }
                ++i;
            }
        }
        return r + QStringLiteral("</retEnvEvento>");
    }

    // The fields of the messages checked without a schema; empty when right.
    static QString Campos(ServicoSefaz s, xmlNode* m) {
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

    // ---- one request

    RespostaFalsa Atende(ServicoSefaz s, const RequisicaoRecebida& recebida) {
        std::lock_guard guarda(trava);
        RequisicaoSefaz reg;
        reg.servico = s;
        reg.caminho = recebida.caminho;
        reg.envelope = recebida.corpo;
        reg.tipoConteudo = recebida.cabecalho("Content-Type");
        reg.soapAction = recebida.cabecalho("SOAPAction");
        reg.assuntoCertificado = recebida.assuntoCertificado;

        const DadosServico& dados = Dados(s);
        DocPtr doc;
        DocPtr docZip;
        bool compactado = false;
        QByteArray bruto = recebida.corpo;
        xmlNode* mensagem = nullptr;
        if (!reg.tipoConteudo.toLower().startsWith("application/soap+xml")) {
            reg.erroEnvelope = QStringLiteral("Content-Type não é de SOAP 1.2: ") +
                               QString::fromLatin1(reg.tipoConteudo);
        } else if (doc = Le(recebida.corpo, reg.erroEnvelope); doc) {
            xmlNode* raiz = xmlDocGetRootElement(doc.get());
            xmlNode* corpo = PrimeiroFilho(raiz);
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
                const QByteArray texto =
                    Descompacta(QByteArray::fromBase64(Texto(dadosMsg).toLatin1()));
                QString erroZip;
                docZip = texto.isEmpty() ? nullptr : Le(texto, erroZip);
                mensagem = docZip ? xmlDocGetRootElement(docZip.get()) : nullptr;
                bruto = texto;
                compactado = true;
            }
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
        if (reg.erroEnvelope.isEmpty()) {
            reg.elemento = QString::fromUtf8(reinterpret_cast<const char*>(mensagem->name));
            reg.mensagem = Serializa(compactado ? docZip.get() : doc.get(), mensagem);
            QString esquema = QString::fromLatin1(dados.esquema);
            if (s == ServicoSefaz::RecepcaoEvento && Texto(mensagem, "tpEvento") == u"110111")
                esquema = QStringLiteral("envEventoCancNFe_v1.00.xsd");
            reg.erroSchema = dados.esquema ? Valida(mensagem, esquema) : Campos(s, mensagem);
        }
        recebidas.push_back(reg);

        const CenarioSefaz cenario = Proximo(s);
        RespostaFalsa resposta;
        resposta.tipo = kTipoSoap;
        switch (cenario.tipo) {
        case CenarioSefaz::ErroHttp:
            resposta.status = cenario.statusHttp;
            resposta.corpo = cenario.corpo.isEmpty()
                                 ? Falha("soap:Receiver", QStringLiteral("Erro no servidor"))
                                 : cenario.corpo;
            return resposta;
        case CenarioSefaz::EnvelopeMalformado:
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
        const CenarioSefaz efetivo = reg.erroSchema.isEmpty() ? cenario : CenarioSefaz::Codigo(215);
        QString texto;
        switch (s) {
        case ServicoSefaz::StatusServico:
            texto = Status(mensagem, efetivo);
            break;
        case ServicoSefaz::Autorizacao:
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
        resposta.corpo = Envelope(s, texto);
        return resposta;
    }
};

SefazFalsa::SefazFalsa(const AcTeste& ac, int porta) {
    xmlInitParser();
    d = std::make_unique<Impl>(ac, porta);
    for (const DadosServico& dados : kServicos) {
        const ServicoSefaz s = dados.servico;
        d->servidor.trata(QString::fromLatin1(dados.caminho),
                          [this, s](const RequisicaoRecebida& r) { return d->Atende(s, r); });
    }
}

SefazFalsa::~SefazFalsa() = default;

QString SefazFalsa::url(ServicoSefaz servico) const {
    return d->servidor.url() + QLatin1String(Dados(servico).caminho);
}

QString SefazFalsa::caminhoAc() const {
    return d->servidor.caminhoAc();
}

QStringList SefazFalsa::TabelaServicos(const QString& modelo, const QString& uf,
                                       bool producao) const {
    const QChar ambiente = producao ? u'P' : u'H';
    QStringList linhas{u'[' + modelo + u'_' + uf + u'_' + ambiente + u']'};
    QStringList nacionais{QStringLiteral("[NFe_AN_") + ambiente + u']'};
    for (const DadosServico& dados : kServicos)
        (dados.nacional ? nacionais : linhas)
            << QLatin1String(dados.chaveTabela) + u'=' + url(dados.servico);
    const QString base = d->servidor.url();
    linhas << QStringLiteral("URL-QRCode_2.00=") + base + QStringLiteral("/qrcode")
           << QStringLiteral("URL-QRCode=") + base + QStringLiteral("/qrcode")
           << QStringLiteral("URL-ConsultaNFCe_2.00=") + base + QStringLiteral("/consulta")
           << QStringLiteral("URL-ConsultaNFCe=") + base + QStringLiteral("/consulta");
    // The state section first: tests add keys right after its header line.
    return linhas + nacionais;
}

void SefazFalsa::define(ServicoSefaz servico, const CenarioSefaz& cenario) {
    std::lock_guard guarda(d->trava);
    d->definidos[servico] = cenario;
}

void SefazFalsa::enfileira(ServicoSefaz servico, const CenarioSefaz& cenario) {
    std::lock_guard guarda(d->trava);
    d->filas[servico].push_back(cenario);
}

std::vector<RequisicaoSefaz> SefazFalsa::requisicoes() const {
    std::lock_guard guarda(d->trava);
    return d->recebidas;
}

std::vector<RequisicaoSefaz> SefazFalsa::requisicoes(ServicoSefaz servico) const {
    std::vector<RequisicaoSefaz> r;
    for (RequisicaoSefaz& req : requisicoes())
        if (req.servico == servico)
            r.push_back(std::move(req));
    return r;
}

QByteArray SefazFalsa::protocolo(const QString& chave) const {
    std::lock_guard guarda(d->trava);
    const auto it = d->protocolos.find(chave);
    return it == d->protocolos.end() ? QByteArray() : it->second;
}

} // namespace velk::teste
