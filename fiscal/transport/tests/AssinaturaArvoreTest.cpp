// Signing the writer's tree gives the bytes of signing its text, and the
// validation that follows still judges the document.
#include "NFeDocumentosTeste.h"
#include "SSLTeste.h"
#include "SefazTeste.h"
#include "UFisNFe.h"
#include "UFisNFeNotasFiscais.h"
#include "UNFeXmlWriter.h"

#include <functional>
#include <gtest/gtest.h>

using namespace velk;
using namespace velk::teste;

namespace {

// A host handler that leaves the text as it is: the facade signs the text
// with its own certificate, which is the text path.
void SemMudar(QByteArray&, const QString&, const QString&, const QString&, const QString&,
              const QString&) {}

struct Caso {
    const char* nome;
    std::function<TNFe()> modelo;
    bool identar;
    bool retirarAcentos;
};

TNFe NFCe() {
    TNFe nfe = NFCeBase();
    nfe.Ide.tpAmb = taHomologacao;
    nfe.infNFeSupl = TinfNFeSupl();
    // Accents and markup characters go through both paths.
    nfe.InfAdic.infCpl = QStringLiteral("Válido até 31/12 & troca só c/ nota <ok>");
    return nfe;
}

TNFe NFe() {
    TNFe nfe = NFeBase();
    nfe.Ide.tpAmb = taHomologacao;
    nfe.infNFeSupl = TinfNFeSupl();
    return nfe;
}

// A portrait NF-e printed as the simplified receipt carries the supplement.
TNFe NFeSimplificada() {
    TNFe nfe = NFe();
    nfe.Ide.tpImp = tiSimplificadoTipo2;
    return nfe;
}

// A line break in a text: the signer takes it out of the text, so this tree
// is signed by its text; the result must not change either.
TNFe NFCeComQuebra() {
    TNFe nfe = NFCe();
    nfe.InfAdic.infCpl = QStringLiteral("linha 1\nlinha 2");
    return nfe;
}

// A note signed before and loaded again: its old signature and QR code give
// way to the new ones.
TNFe NFCeAssinadaAntes() {
    TNFe nfe = NFCe();
    AssinaturaFicticia(nfe);
    PreencheQrCode(nfe);
    return nfe;
}

// An NF-e with a supplement it keeps as it is, signed before.
TNFe NFeComSuplementoAssinadaAntes() {
    TNFe nfe = NFe();
    AssinaturaFicticia(nfe);
    PreencheQrCode(nfe);
    return nfe;
}

// Both notes of a case: by the tree, then by the text (handler set).
struct Par {
    NotaFiscal* arvore;
    NotaFiscal* texto;
};

Par AssinaAsDuas(AmbienteSefaz& a, const Caso& caso, const std::function<void(TNFe&)>& ajusta) {
    TGeralConfNFe& geral = a.nfe.Configuracoes().Geral();
    geral.SetIdentarXML(caso.identar);
    geral.SetRetirarAcentos(caso.retirarAcentos);
    geral.SetModeloDF(caso.modelo().Ide.modelo == 65 ? moNFCe : moNFe);
    Par par{};
    for (NotaFiscal** nota : {&par.arvore, &par.texto}) {
        a.nfe.SetOnAntesDeAssinar(nota == &par.texto ? TDFeSSLAntesDeAssinar(SemMudar)
                                                     : TDFeSSLAntesDeAssinar());
        *nota = &a.nfe.NotasFiscais().Add();
        (*nota)->NFe() = caso.modelo();
        if (ajusta)
            ajusta((*nota)->NFe());
        (*nota)->Assinar();
    }
    a.nfe.SetOnAntesDeAssinar({});
    return par;
}

const std::vector<Caso> kCasos = {
    {"NFC-e", NFCe, false, false},
    {"NFC-e identada", NFCe, true, false},
    {"NFC-e sem acentos", NFCe, false, true},
    {"NF-e", NFe, false, false},
    {"NF-e identada", NFe, true, false},
    {"NF-e simplificada", NFeSimplificada, false, false},
    {"NFC-e com quebra de linha", NFCeComQuebra, false, false},
    {"NFC-e assinada antes", NFCeAssinadaAntes, false, false},
    {"NF-e com suplemento assinada antes", NFeComSuplementoAssinadaAntes, false, false},
};

} // namespace

// The same signed bytes, texts, alerts and model, whichever way the note is
// signed; the signature holds and the schema accepts the note.
TEST(AssinaturaArvore, MesmosBytesQueOTexto) {
    for (const Caso& caso : kCasos) {
        SCOPED_TRACE(caso.nome);
        AmbienteSefaz a;
        const Par par = AssinaAsDuas(a, caso, {});
        const NotaFiscal& t = *par.texto;
        NotaFiscal& n = *par.arvore;
        ASSERT_FALSE(t.XMLOriginal().isEmpty());
        EXPECT_EQ(n.XMLOriginal(), t.XMLOriginal());
        EXPECT_EQ(n.XMLAssinado(), par.texto->XMLAssinado());
        EXPECT_EQ(n.Alertas(), t.Alertas());
        EXPECT_EQ(n.NFe().signature.URI(), t.NFe().signature.URI());
        EXPECT_EQ(n.NFe().signature.DigestValue(), t.NFe().signature.DigestValue());
        EXPECT_EQ(n.NFe().signature.SignatureValue(), t.NFe().signature.SignatureValue());
        EXPECT_EQ(n.NFe().signature.X509Certificate(), t.NFe().signature.X509Certificate());
        EXPECT_EQ(n.NFe().infNFeSupl.qrCode, t.NFe().infNFeSupl.qrCode);
        const bool suplemento =
            n.NFe().Ide.modelo == 65 || n.NFe().Ide.tpImp == tiSimplificadoTipo2;
        EXPECT_EQ(n.XMLAssinado().contains("<infNFeSupl>"),
                  suplemento || !n.NFe().infNFeSupl.qrCode.isEmpty());
        EXPECT_EQ(n.XMLAssinado().count("<Signature xmlns"), 1);
        EXPECT_TRUE(n.XMLAssinado().contains("<Signature"));
        // The simplified receipt's print type is outside the schema of 4.00.
        const QString erro = MensagemDe([&] { n.Validar(); });
        EXPECT_EQ(erro, MensagemDe([&] { par.texto->Validar(); }));
        EXPECT_EQ(erro.isEmpty(), n.NFe().Ide.tpImp != tiSimplificadoTipo2) << erro.toStdString();
        EXPECT_TRUE(n.VerificarAssinatura()) << n.ErroValidacao().toStdString();
        // Written again from the model, the note gives the same text.
        EXPECT_EQ(n.GerarXML(), t.XMLOriginal());
    }
}

// The facade signs a writer's tree in place and gives the text it would give
// for the tree's text; a host handler needs the text, so the tree is refused
// and left alone.
TEST(AssinaturaArvore, FachadaAssinaOEscritorSemTexto) {
    AmbienteSefaz a;
    TDFeSSL& ssl = a.nfe.SSL();
    TNFe nfe = NFe();
    TNFeXmlWriter escritor(nfe);
    escritor.GerarXml();
    const QByteArray texto = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") +
                             escritor.Document().Xml().trimmed();
    const QByteArray esperado = ssl.Assinar(texto, QStringLiteral("NFe"), QStringLiteral("infNFe"));

    a.nfe.SetOnAntesDeAssinar(SemMudar);
    QByteArray assinado;
    EXPECT_FALSE(ssl.Assinar(escritor.Document().Handle(), QStringLiteral("NFe"),
                             QStringLiteral("infNFe"), assinado));
    EXPECT_TRUE(assinado.isEmpty());
    EXPECT_FALSE(escritor.Document().Xml().contains("Signature"));

    a.nfe.SetOnAntesDeAssinar({});
    ASSERT_TRUE(ssl.Assinar(escritor.Document().Handle(), QStringLiteral("NFe"),
                            QStringLiteral("infNFe"), assinado));
    EXPECT_EQ(assinado, esperado);
    // The tree holds the signature: its own text is the signed one.
    EXPECT_EQ(QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") +
                  escritor.Document().Xml().trimmed(),
              esperado);
    // Signed once, the tree is refused: the text path drops the old signature.
    QByteArray outra;
    EXPECT_FALSE(ssl.Assinar(escritor.Document().Handle(), QStringLiteral("NFe"),
                             QStringLiteral("infNFe"), outra));
}

// Validar after Assinar still refuses a document the schema refuses, with the
// message the text path gives, and accepts the same note once corrected.
TEST(AssinaturaArvore, ValidarRecusaODocumentoInvalido) {
    for (const Caso& caso : {kCasos[0], kCasos[3]}) {
        SCOPED_TRACE(caso.nome);
        AmbienteSefaz a;
        a.nfe.Configuracoes().Geral().SetExibirErroSchema(true);
        const Par par = AssinaAsDuas(a, caso, [](TNFe& nfe) { nfe.Emit.xNome.clear(); });
        EXPECT_EQ(par.arvore->XMLAssinado(), par.texto->XMLAssinado());
        const QString erro = MensagemDe([&] { par.arvore->Validar(); });
        EXPECT_TRUE(erro.startsWith(QStringLiteral("Falha na validação dos dados da nota: ")))
            << erro.toStdString();
        EXPECT_TRUE(erro.contains(QStringLiteral("xNome"))) << erro.toStdString();
        EXPECT_EQ(erro, MensagemDe([&] { par.texto->Validar(); }));

        const Par outro = AssinaAsDuas(a, caso, [](TNFe& nfe) { nfe.Ide.natOp.clear(); });
        const QString erroNatureza = MensagemDe([&] { outro.arvore->Validar(); });
        EXPECT_TRUE(erroNatureza.contains(QStringLiteral("natOp"))) << erroNatureza.toStdString();
        EXPECT_EQ(erroNatureza, MensagemDe([&] { outro.texto->Validar(); }));
    }
}
