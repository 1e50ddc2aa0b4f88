// The issue of one NFC-e, step by step, on the same 1-, 10- and 100-item
// receipt: writing it from the model, signing it, validating it, the three in
// a row, and a floor made of the fewest direct libxml2 and OpenSSL calls that
// do the same work (parse, canonical infNFe streamed into SHA-1, the canonical
// SignedInfo signed with RSA-2048, the signature spliced in, schema
// validation with the schema compiled once). Prints, after the table, the
// ratio of write + sign + validate to the floor and what writing the 100-item
// receipt costs in RSA-2048 signatures. A program to run by hand.
#include "AmbienteAssinatura.h"
#include "CertificadoTeste.h"
#include "NfceTeste.h"
#include "UFisDFeSSL.h"
#include "UNFeXmlReader.h"
#include "UNFeXmlWriter.h"

#include <QString>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>
#include <map>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <string>

// Every malloc of the process is counted, so that the writer's allocations
// per written element show beside its time (Qt and libxml2 allocate through
// malloc too, not only through operator new).
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);
namespace {
std::atomic<std::uint64_t> gAlocacoes{0};
}
extern "C" void* malloc(std::size_t n) {
    gAlocacoes.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
extern "C" void* calloc(std::size_t n, std::size_t t) {
    gAlocacoes.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, t);
}
extern "C" void* realloc(void* p, std::size_t n) {
    gAlocacoes.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}

namespace {

using namespace velk;

const QString kSchema = QStringLiteral(VELK_SCHEMAS_DIR "/nfe_v4.00.xsd");
const QString kNFe = QStringLiteral("NFe");
const QString kInfNFe = QStringLiteral("infNFe");

struct Ambiente : bench::AmbienteAssinatura {
    Ambiente() {
        // The first validation compiles the schema; the timed ones find it compiled.
        QString erro;
        ssl.Validar(ssl.Assinar(teste::NfceComItens(1), kNFe, kInfNFe), kSchema, erro);
    }
};

Ambiente& Unico() {
    static Ambiente ambiente;
    return ambiente;
}

// The model of the test receipt grown to `itens` items, as the point of sale
// fills it before writing.
struct Nota {
    TNFe nfe;
    std::unique_ptr<TNFeXmlWriter> writer;

    explicit Nota(int itens) {
        TNFeXmlReader leitor(&nfe);
        leitor.SetArquivo(teste::NfceComItens(itens));
        if (!leitor.LerXml())
            throw std::runtime_error("NFC-e de teste não lida");
        writer = std::make_unique<TNFeXmlWriter>(nfe);
        writer->TimeZoneConf.ModoDeteccao = tzPCN;
    }
    QByteArray Escrever() {
        writer->GerarXml();
        return writer->Document().Xml();
    }
};

void BM_Escrever(benchmark::State& estado) {
    Nota nota(static_cast<int>(estado.range(0)));
    std::size_t bytes = 0;
    const std::uint64_t antes = gAlocacoes.load();
    QByteArray xml;
    for (auto _ : estado) {
        xml = nota.Escrever();
        bytes = static_cast<std::size_t>(xml.size());
        benchmark::DoNotOptimize(xml.constData());
    }
    const double alocacoes = static_cast<double>(gAlocacoes.load() - antes);
    // One closing tag per element written.
    const double elementos = static_cast<double>(xml.count("</"));
    estado.counters["bytes"] = static_cast<double>(bytes);
    estado.counters["aloc/elemento"] =
        alocacoes / static_cast<double>(estado.iterations()) / elementos;
}

void BM_Assinar(benchmark::State& estado) {
    Ambiente& a = Unico();
    const QByteArray xml = Nota(static_cast<int>(estado.range(0))).Escrever();
    for (auto _ : estado)
        benchmark::DoNotOptimize(a.ssl.Assinar(xml, kNFe, kInfNFe));
}

// Validation of a text other than the last one signed, so it is parsed.
void BM_Validar(benchmark::State& estado) {
    Ambiente& a = Unico();
    const QByteArray assinado =
        a.ssl.Assinar(Nota(static_cast<int>(estado.range(0))).Escrever(), kNFe, kInfNFe);
    a.ssl.Assinar(teste::NfceComItens(1), kNFe, kInfNFe);
    QString erro;
    for (auto _ : estado)
        if (!a.ssl.Validar(assinado, kSchema, erro))
            estado.SkipWithError(erro.toStdString().c_str());
}

// As the point of sale issues a receipt: the writer's tree signed in place
// and that same tree validated, with no text parsed on the way.
void BM_EscreverAssinarValidar(benchmark::State& estado) {
    Ambiente& a = Unico();
    Nota nota(static_cast<int>(estado.range(0)));
    QString erro;
    for (auto _ : estado) {
        nota.writer->GerarXml();
        QByteArray assinado;
        if (!a.ssl.Assinar(nota.writer->Document().Handle(), kNFe, kInfNFe, assinado)) {
            estado.SkipWithError("árvore do writer não assinada");
            break;
        }
        benchmark::DoNotOptimize(assinado.constData());
        if (!a.ssl.Validar(nota.writer->Document().Handle(), kSchema, erro))
            estado.SkipWithError(erro.toStdString().c_str());
    }
}

// The same through the text forms, for callers that hold only text.
void BM_EscreverAssinarValidarTexto(benchmark::State& estado) {
    Ambiente& a = Unico();
    Nota nota(static_cast<int>(estado.range(0)));
    QString erro;
    for (auto _ : estado) {
        const QByteArray assinado = a.ssl.Assinar(nota.Escrever(), kNFe, kInfNFe);
        if (!a.ssl.Validar(assinado, kSchema, erro))
            estado.SkipWithError(erro.toStdString().c_str());
    }
}

// ---- The floor: direct library calls, no facade, no model. ----

struct Piso {
    xmlSchemaPtr schema = nullptr;
    xmlSchemaValidCtxtPtr validador = nullptr;
    std::string certificadoBase64;

    Piso() {
        const QByteArray caminho = kSchema.toLocal8Bit();
        xmlSchemaParserCtxtPtr leitor = xmlSchemaNewParserCtxt(caminho.constData());
        schema = xmlSchemaParse(leitor);
        xmlSchemaFreeParserCtxt(leitor);
        if (!schema)
            throw std::runtime_error("schema não compilado");
        validador = xmlSchemaNewValidCtxt(schema);
        // The certificate as KeyInfo carries it: DER in Base64, no line breaks.
        unsigned char* der = nullptr;
        const int n = i2d_X509(Unico().certificado.x509(), &der);
        std::string b64(static_cast<std::size_t>(4 * ((n + 2) / 3)) + 1, '\0');
        const int m = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), der, n);
        b64.resize(static_cast<std::size_t>(m));
        OPENSSL_free(der);
        certificadoBase64 = std::move(b64);
    }
    ~Piso() {
        xmlSchemaFreeValidCtxt(validador);
        xmlSchemaFree(schema);
    }
};

Piso& UnicoPiso() {
    static Piso piso;
    return piso;
}

int DentroDe(void* dados, xmlNodePtr no, xmlNodePtr pai) {
    xmlNodePtr n = no;
    if (!n || n->type == XML_NAMESPACE_DECL || n->type == XML_ATTRIBUTE_NODE)
        n = pai;
    for (; n; n = n->parent)
        if (n == dados)
            return 1;
    return 0;
}

int AoDigest(void* ctx, const char* bytes, int n) {
    return EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx), bytes, static_cast<std::size_t>(n)) == 1
               ? n
               : -1;
}

std::string Base64(const unsigned char* dados, std::size_t n) {
    std::string b64(4 * ((n + 2) / 3) + 1, '\0');
    const int m =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), dados, static_cast<int>(n));
    b64.resize(static_cast<std::size_t>(m));
    return b64;
}

// Signs and validates `xml` with the fewest calls; returns the signed text.
std::string AssinarValidarPiso(const QByteArray& xml, EVP_PKEY* chave) {
    Piso& p = UnicoPiso();
    xmlDocPtr doc = xmlReadMemory(xml.constData(), static_cast<int>(xml.size()), nullptr, nullptr,
                                  XML_PARSE_NONET);
    xmlNodePtr raiz = xmlDocGetRootElement(doc);
    xmlNodePtr inf = raiz->children;
    while (inf && inf->type != XML_ELEMENT_NODE)
        inf = inf->next;
    xmlChar* id = xmlGetProp(inf, BAD_CAST "Id");

    // Canonical infNFe streamed into SHA-1.
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_DigestInit_ex(md, EVP_sha1(), nullptr);
    xmlOutputBufferPtr saida = xmlOutputBufferCreateIO(AoDigest, nullptr, md, nullptr);
    xmlC14NExecute(doc, DentroDe, inf, XML_C14N_1_0, nullptr, 0, saida);
    xmlOutputBufferClose(saida);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int tamanhoDigest = 0;
    EVP_DigestFinal_ex(md, digest, &tamanhoDigest);
    EVP_MD_CTX_free(md);

    // SignedInfo written directly in its canonical form, then signed.
    std::string signedInfo =
        "<SignedInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><CanonicalizationMethod "
        "Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"></"
        "CanonicalizationMethod><SignatureMethod "
        "Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"></SignatureMethod><Reference "
        "URI=\"#";
    signedInfo += reinterpret_cast<const char*>(id);
    signedInfo += "\"><Transforms><Transform "
                  "Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"></"
                  "Transform><Transform "
                  "Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"></Transform></"
                  "Transforms><DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"></"
                  "DigestMethod><DigestValue>";
    signedInfo += Base64(digest, tamanhoDigest);
    signedInfo += "</DigestValue></Reference></SignedInfo>";
    xmlFree(id);
    unsigned char assinatura[512];
    std::size_t tamanho = sizeof assinatura;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (EVP_DigestSignInit(ctx, nullptr, EVP_sha1(), nullptr, chave) != 1 ||
        EVP_DigestSign(ctx, assinatura, &tamanho,
                       reinterpret_cast<const unsigned char*>(signedInfo.data()),
                       signedInfo.size()) != 1)
        throw std::runtime_error("EVP_DigestSign");
    EVP_MD_CTX_free(ctx);

    // The signature spliced into the text and into the tree, which is validated.
    std::string sig = "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\">";
    sig += signedInfo.replace(
        0, sizeof "<SignedInfo xmlns=\"http://www.w3.org/2000/09/xmldsig#\"" - 1, "<SignedInfo");
    sig += "<SignatureValue>";
    sig += Base64(assinatura, tamanho);
    sig += "</SignatureValue><KeyInfo><X509Data><X509Certificate>";
    sig += p.certificadoBase64;
    sig += "</X509Certificate></X509Data></KeyInfo></Signature>";
    std::string assinado(xml.constData(), static_cast<std::size_t>(xml.size()));
    assinado.insert(assinado.rfind("</NFe>"), sig);
    xmlNodePtr lista = nullptr;
    if (xmlParseInNodeContext(raiz, sig.data(), static_cast<int>(sig.size()), 0, &lista) !=
            XML_ERR_OK ||
        !lista)
        throw std::runtime_error("assinatura não inserida");
    xmlAddChild(raiz, lista);
    const int valido = xmlSchemaValidateDoc(p.validador, doc);
    xmlFreeDoc(doc);
    if (valido != 0)
        throw std::runtime_error("documento inválido no piso");
    return assinado;
}

void BM_Piso(benchmark::State& estado) {
    EVP_PKEY* chave = Unico().certificado.chave();
    const QByteArray xml = Nota(static_cast<int>(estado.range(0))).Escrever();
    for (auto _ : estado)
        benchmark::DoNotOptimize(AssinarValidarPiso(xml, chave));
}

void BM_AssinaturaRSA2048(benchmark::State& estado) {
    bench::AssinaturaRSA2048(estado, Unico().certificado.chave());
}

// The console table, and the CPU time of each run kept for the ratios.
class Relatorio : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> cpu; // microseconds per iteration, by run name

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions, the median stands for the run.
        for (const Run& r : runs)
            if (!r.error_occurred &&
                (r.run_type == Run::RT_Iteration || r.aggregate_name == "median"))
                cpu[r.run_name.str()] = r.GetAdjustedCPUTime();
    }
};

} // namespace

BENCHMARK(BM_AssinaturaRSA2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Escrever)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Assinar)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Validar)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EscreverAssinarValidar)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EscreverAssinarValidarTexto)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Piso)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Relatorio relatorio;
    benchmark::RunSpecifiedBenchmarks(&relatorio);
    const auto tempo = [&](const std::string& nome) {
        const auto i = relatorio.cpu.find(nome);
        return i == relatorio.cpu.end() ? 0.0 : i->second;
    };
    std::printf("\n");
    for (const char* n : {"1", "10", "100"}) {
        const double total = tempo(std::string("BM_EscreverAssinarValidar/") + n);
        const double piso = tempo(std::string("BM_Piso/") + n);
        if (total > 0 && piso > 0)
            std::printf("%3s itens: escrever+assinar+validar / piso = %.2f\n", n, total / piso);
    }
    const double rsa = tempo("BM_AssinaturaRSA2048");
    const double escrita = tempo("BM_Escrever/100");
    if (rsa > 0 && escrita > 0)
        std::printf("escrever 100 itens = %.1f assinaturas RSA-2048\n", escrita / rsa);
    benchmark::Shutdown();
    return 0;
}
