// The notes list and the note: new notes, signing with the NFC-e supplement,
// schema and signature checks, file names and folders, loading and saving.
#include "NFeDocumentosTeste.h"
#include "SSLTeste.h"
#include "SefazTeste.h"
#include "UFisDFeException.h"
#include "UFisLimiteDocumento.h"
#include "UFisNFe.h"
#include "UFisNFeNotasFiscais.h"
#include "VelkTeste.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace velk;
using namespace velk::teste;
using testing::HasSubstr;

namespace {

const QByteArray kDeclaracao = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

// A report that only records what it was asked to print.
class RelatorioTeste : public TFisDFeDANFeReport {
public:
    using TFisDFeDANFeReport::TFisDFeDANFeReport;
    void ImprimirDANFE(const TNFe* n) override { chamadas << Nome("DANFE", n); }
    void ImprimirDANFECancelado(const TNFe* n) override { chamadas << Nome("Cancelado", n); }
    void ImprimirDANFEResumido(const TNFe* n) override { chamadas << Nome("Resumido", n); }
    void ImprimirDANFEPDF(const TNFe* n) override {
        chamadas << Nome("PDF", n) + QString::number(IndexImpressaoIndividual());
    }
    void ImprimirDANFEPDF(QIODevice&, const TNFe* n) override { chamadas << Nome("PDFStream", n); }
    void ImprimirDANFEResumidoPDF(const TNFe* n) override { chamadas << Nome("ResumidoPDF", n); }
    void ImprimirDANFEResumidoPDF(QIODevice&, const TNFe* n) override {
        chamadas << Nome("ResumidoPDFStream", n);
    }
    void ImprimirEVENTO(const TNFe*) override {}
    void ImprimirEVENTOPDF(const TNFe*) override {}
    void ImprimirINUTILIZACAO(const TNFe*) override {}
    void ImprimirINUTILIZACAOPDF(const TNFe*) override {}

    QString NomeClasse() const override { return classe; }
    QString classe = QStringLiteral("RelatorioTeste");
    static QString Nome(const char* operacao, const TNFe* n) {
        return QString::fromLatin1(operacao) +
               (n ? QStringLiteral(":") + QString::number(n->Ide.nNF) : QStringLiteral(":todas"));
    }
    QStringList chamadas;
};

QString Erro(const std::function<void()>& acao) {
    try {
        acao();
    } catch (const EFisDFeException& e) {
        return e.Mensagem();
    }
    return {};
}

QByteArray Arquivo(const QString& caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The sample NFC-e of the writer's tests, in the homologation environment of
// the component.
TNFe NFCeDaLoja() {
    TNFe nfe = NFCeBase();
    nfe.Ide.tpAmb = taHomologacao;
    nfe.infNFeSupl = TinfNFeSupl();
    return nfe;
}

QString Chave(const NotaFiscal& nota) {
    return nota.NFe().infNFe.ID.mid(3);
}

} // namespace

// A new note takes the component's model, version, environment and emission
// type, and the fixed defaults of a sale.
TEST(NotasFiscais, NovaNotaVemPreenchida) {
    TFisNFe nfe;
    TConfiguracoesNFe& c = nfe.Configuracoes();
    c.Geral().SetModeloDF(moNFCe);
    c.Geral().SetVersaoDF(ve400);
    c.Geral().SetFormaEmissao(teOffLine);
    c.WebServices().SetAmbiente(taHomologacao);
    RelatorioTeste relatorio;
    relatorio.SetTipoDANFE(tiNFCe);
    nfe.SetDANFE(&relatorio);

    const TNFe& m = nfe.NotasFiscais().Add().NFe();
    EXPECT_EQ(m.Ide.modelo, 65);
    EXPECT_EQ(m.infNFe.Versao, 4.0);
    EXPECT_EQ(m.Ide.tpAmb, taHomologacao);
    EXPECT_EQ(m.Ide.tpEmis, teOffLine);
    EXPECT_EQ(m.Ide.tpImp, tiNFCe);
    EXPECT_EQ(m.Ide.verProc, QStringLiteral("FisNFe"));
    EXPECT_EQ(m.Ide.tpNF, tnSaida);
    EXPECT_EQ(m.Ide.indPag, ipVista);
    EXPECT_EQ(m.Emit.EnderEmit.nro, QStringLiteral("SEM NUMERO"));
    EXPECT_EQ(m.Emit.EnderEmit.cPais, 1058);
    EXPECT_EQ(m.Emit.EnderEmit.xPais, QStringLiteral("BRASIL"));
    EXPECT_EQ(m.Dest.EnderDest.cPais, 1058);
    EXPECT_EQ(m.Dest.EnderDest.xPais, QStringLiteral("BRASIL"));

    c.Geral().SetModeloDF(moNFe);
    c.Geral().SetVersaoDF(ve310);
    NotaFiscal& segunda = nfe.NotasFiscais().Insert(0);
    EXPECT_EQ(segunda.NFe().Ide.modelo, 55);
    EXPECT_EQ(segunda.NFe().infNFe.Versao, 3.1);
    EXPECT_EQ(&nfe.NotasFiscais()[0], &segunda);
    EXPECT_EQ(nfe.NotasFiscais().Count(), 2);
}

// The road of a receipt: signed with its QR code and consultation address,
// valid against the schema, saved into the CNPJ and month folder of its
// emission, and read back from there to the same text.
TEST(NotasFiscais, NFCeAssinadaValidadaGravadaNoMesERecarregada) {
    AmbienteSefaz a;
    TArquivosConfNFe& arquivos = a.nfe.Configuracoes().Arquivos();
    arquivos.SetSepararPorCNPJ(true);
    arquivos.SetSepararPorMes(true);
    arquivos.SetEmissaoPathNFe(true);
    TNotasFiscais& notas = a.nfe.NotasFiscais();
    NotaFiscal& nota = notas.Add();
    nota.NFe() = NFCeDaLoja();

    notas.Assinar();
    notas.Validar();
    ASSERT_TRUE(notas.GravarXML());

    const QString arquivo = a.PastaSalvar() + QStringLiteral("11222333000181/202405/") +
                            Chave(nota) + QStringLiteral("-nfe.xml");
    EXPECT_EQ(nota.NomeArq(), arquivo);
    const QByteArray texto = Arquivo(arquivo);
    EXPECT_EQ(texto, nota.XMLOriginal());
    EXPECT_EQ(nota.XMLAssinado(), nota.XMLOriginal());
    EXPECT_TRUE(
        texto.startsWith(kDeclaracao + "<NFe xmlns=\"http://www.portalfiscal.inf.br/nfe\">"));

    // infNFe, then the supplement, then the signature.
    const qsizetype fimInf = texto.indexOf("</infNFe>");
    const qsizetype supl = texto.indexOf("<infNFeSupl><qrCode>");
    const qsizetype assinatura = texto.indexOf("<Signature");
    EXPECT_LT(fimInf, supl);
    EXPECT_LT(supl, assinatura);
    EXPECT_THAT(texto.toStdString(), HasSubstr("<urlChave>"));
    const QString base =
        a.sefaz.url(ServicoSefaz::StatusServico).section(QStringLiteral("/ws/"), 0, 0);
    EXPECT_TRUE(nota.NFe().infNFeSupl.qrCode.startsWith(base + QStringLiteral("/qrcode?p=") +
                                                        Chave(nota) + QStringLiteral("|2|2|1|")));
    EXPECT_EQ(nota.NFe().infNFeSupl.urlChave, base + QStringLiteral("/consulta"));
    EXPECT_FALSE(nota.NFe().signature.DigestValue().isEmpty());
    EXPECT_EQ(nota.NFe().signature.URI(), u'#' + nota.NFe().infNFe.ID);

    // The signature holds, for us and for an outside checker.
    EXPECT_TRUE(nota.VerificarAssinatura()) << nota.ErroValidacao().toStdString();
    const QString ac = a.ac.gravaPem(a.pasta.filePath(QStringLiteral("ac.pem")));
    const ResultadoProcesso xmlsec = Xmlsec1Verifica(arquivo, ac, {QStringLiteral("infNFe")});
    EXPECT_EQ(xmlsec.codigo, 0) << xmlsec.saida.toStdString();

    notas.Clear();
    ASSERT_TRUE(notas.LoadFromFile(arquivo));
    ASSERT_EQ(notas.Count(), 1);
    NotaFiscal& lida = notas[0];
    EXPECT_EQ(lida.XMLOriginal(), texto);
    EXPECT_EQ(lida.XMLAssinado(), texto);
    EXPECT_EQ(lida.NomeArq(), arquivo);
    EXPECT_EQ(lida.NumID(), QFileInfo(arquivo).fileName().chopped(8));
    EXPECT_EQ(lida.GerarXML(), texto);
    EXPECT_TRUE(lida.VerificarAssinatura());
}

// The supplement belongs to the NFC-e only: an NF-e printed as a portrait
// DANFE has none.
TEST(NotasFiscais, NFeSemSuplemento) {
    AmbienteSefaz a;
    NotaFiscal& nota = a.nfe.NotasFiscais().Add();
    nota.NFe() = NFeBase();
    nota.NFe().infNFeSupl = TinfNFeSupl();
    nota.Assinar();
    EXPECT_FALSE(nota.XMLAssinado().contains("infNFeSupl"));
    EXPECT_TRUE(nota.XMLAssinado().contains("<Signature"));
    EXPECT_TRUE(nota.VerificarAssinatura());
}

// Signing refuses a certificate of another company, also when a host hooks
// into the signing.
TEST(NotasFiscais, AssinarRecusaCertificadoDeOutraEmpresa) {
    OpcoesCertificado opcoes = CertificadoDaLoja();
    opcoes.cnpj = QStringLiteral("12345678000195");
    for (const bool comGancho : {false, true}) {
        AmbienteSefaz a(opcoes);
        if (comGancho)
            a.nfe.SetOnAntesDeAssinar([](QByteArray&, const QString&, const QString&,
                                         const QString&, const QString&, const QString&) {});
        NotaFiscal& nota = a.nfe.NotasFiscais().Add();
        nota.NFe() = NFCeDaLoja();
        EXPECT_EQ(Erro([&] { nota.Assinar(); }),
                  QStringLiteral("O CNPJ do Documento é diferente do CNPJ do Certificado Digital"));
        EXPECT_FALSE(nota.XMLOriginal().contains("<Signature"));
    }
}

// A text without an NFe element fails both checks with the fixed texts; the
// schema message goes into the complete text, raised when the settings ask.
TEST(NotasFiscais, TextoSemNFe) {
    for (const bool exibir : {true, false}) {
        AmbienteSefaz a;
        a.nfe.Configuracoes().Geral().SetExibirErroSchema(exibir);
        NotaFiscal& nota = a.nfe.NotasFiscais().Add();
        nota.SetXMLOriginal("<outro/>");
        const QString curto = QStringLiteral("Falha na validação dos dados da nota: 0\r\n");
        EXPECT_EQ(Erro([&] { nota.Validar(); }),
                  exibir ? curto + QStringLiteral("\r\nNFe não encontrada no XML") : curto);
        EXPECT_EQ(nota.ErroValidacao(), curto);
        EXPECT_EQ(nota.ErroValidacaoCompleto(),
                  curto + QStringLiteral("\r\nNFe não encontrada no XML"));
        EXPECT_FALSE(nota.VerificarAssinatura());
        EXPECT_EQ(nota.ErroValidacao(), QStringLiteral("Falha na validação da assinatura da nota: "
                                                       "0\r\nNFe não encontrada no XML"));
    }
}

// A document the schema refuses: the number, the writer's alerts and the
// schema's message.
TEST(NotasFiscais, ValidarDocumentoInvalido) {
    AmbienteSefaz a;
    NotaFiscal& nota = a.nfe.NotasFiscais().Add();
    nota.NFe() = NFCeDaLoja();
    nota.NFe().Emit.xNome.clear();
    nota.Assinar();
    const QString erro = Erro([&] { nota.Validar(); });
    EXPECT_TRUE(erro.startsWith(QStringLiteral("Falha na validação dos dados da nota: 1001\r\n")));
    EXPECT_FALSE(nota.Alertas().isEmpty());
    EXPECT_TRUE(nota.ErroValidacao().endsWith(nota.Alertas()));
    EXPECT_THAT(erro.toStdString(), HasSubstr("xNome"));
    EXPECT_EQ(erro, nota.ErroValidacaoCompleto());
}

// File names: the key and "-nfe.xml" in the note's folder; a name with a
// folder keeps it; outside text never leaves the folder for saved files.
TEST(NotasFiscais, NomeCompletoDoArquivo) {
    AmbienteSefaz a;
    a.nfe.Configuracoes().Arquivos().SetSepararPorCNPJ(true);
    NotaFiscal& nota = a.nfe.NotasFiscais().Add();
    EXPECT_EQ(Erro([&] { nota.CalcularNomeArquivoCompleto(); }),
              QStringLiteral("ID Inválido. Impossível Salvar XML"));

    nota.NFe() = NFCeDaLoja();
    nota.GerarXML();
    const QString chave = Chave(nota);
    struct Caso {
        QString nome, pasta, esperado;
    };
    const Caso casos[] = {
        {{}, {}, a.PastaSalvar() + QStringLiteral("11222333000181/") + chave + "-nfe.xml"},
        {QStringLiteral("x.xml"), QStringLiteral("/tmp/p"), QStringLiteral("/tmp/p/x.xml")},
        {QStringLiteral("/a/b/x.xml"), QStringLiteral("/tmp/p"), QStringLiteral("/a/b/x.xml")},
        {{}, QStringLiteral("/tmp/p/"), QStringLiteral("/tmp/p/") + chave + "-nfe.xml"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(nota.CalcularNomeArquivoCompleto(c.nome, c.pasta), c.esperado);

    nota.NFe().Emit.CNPJCPF = QStringLiteral("../../fora");
    nota.NFe().Emit.IE = QStringLiteral("../x");
    EXPECT_EQ(nota.CalcularNomeArquivoCompleto(),
              a.PastaSalvar() + QStringLiteral("FORA/") + chave + "-nfe.xml");
    nota.NFe().infNFe.ID = QStringLiteral("NFe35../../x");
    EXPECT_EQ(nota.NumID(), QStringLiteral("35x"));
}

// Saving a note that was never generated generates it first.
TEST(NotasFiscais, GravarXMLGeraAntes) {
    AmbienteSefaz a;
    NotaFiscal& nota = a.nfe.NotasFiscais().Add();
    nota.NFe() = NFCeDaLoja();
    ASSERT_TRUE(nota.XMLOriginal().isEmpty());
    ASSERT_TRUE(nota.GravarXML(QStringLiteral("nota.xml"), a.pasta.path()));
    EXPECT_EQ(nota.NomeArq(), a.pasta.path() + QStringLiteral("/nota.xml"));
    const QByteArray texto = Arquivo(nota.NomeArq());
    EXPECT_TRUE(texto.startsWith(kDeclaracao + "<NFe"));
    EXPECT_FALSE(texto.contains("<Signature"));
    EXPECT_EQ(texto, nota.XMLOriginal());

    QBuffer memoria;
    memoria.open(QIODevice::ReadWrite);
    memoria.write("lixo anterior que é mais comprido do que nada");
    EXPECT_TRUE(nota.GravarStream(memoria));
    EXPECT_EQ(memoria.data(), texto);
}

// Loading splits a text into its documents in order; only documents added by
// the call make it a success.
TEST(NotasFiscais, LoadFromStringSeparaOsDocumentos) {
    const QByteArray procA = LeArquivo(PastaDados() + QStringLiteral("/nfe/nfe_proc_csosn202.xml"));
    const QByteArray procB = LeArquivo(PastaDados() + QStringLiteral("/nfe/nfe_proc_with_fcp.xml"));
    const QByteArray nfce = LeArquivo(PastaDados() + QStringLiteral("/nfce.xml"));
    struct Caso {
        const char* nome;
        QByteArray texto;
        QStringList chaves;
    };
    const Caso casos[] = {
        {"dois nfeProc",
         procA + "\r\n" + procB,
         {QStringLiteral("43180906929383000163550010000000261000010301"),
          QStringLiteral("33180702414602000110550010007020011000212025")}},
        {"NFe com marca de ordem de bytes",
         "\xEF\xBB\xBF" + nfce,
         {QStringLiteral("43211105730928000145650010000002401717268120")}},
        {"nada", QByteArrayLiteral("<?xml version=\"1.0\"?><outro/>"), {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TFisNFe nfe;
        TNotasFiscais& notas = nfe.NotasFiscais();
        EXPECT_EQ(notas.LoadFromString(c.texto), !c.chaves.isEmpty());
        QStringList lidas;
        for (int i = 0; i < notas.Count(); ++i) {
            lidas << notas[i].NumID();
            EXPECT_TRUE(notas[i].XMLOriginal().startsWith(kDeclaracao));
            EXPECT_TRUE(
                notas[i].XMLOriginal().endsWith(c.chaves.size() == 1 ? "</NFe>" : "</nfeProc>"));
        }
        EXPECT_EQ(lidas, c.chaves);
    }

    // Notes already in the list do not turn a text without documents into a success.
    TFisNFe nfe;
    ASSERT_TRUE(nfe.NotasFiscais().LoadFromString(nfce));
    EXPECT_FALSE(nfe.NotasFiscais().LoadFromString("<?xml version=\"1.0\"?><outro/>"));
    EXPECT_EQ(nfe.NotasFiscais().Count(), 1);

    QBuffer fluxo;
    fluxo.setData(procB);
    fluxo.open(QIODevice::ReadOnly);
    fluxo.seek(procB.size());
    EXPECT_TRUE(nfe.NotasFiscais().LoadFromStream(fluxo));
    EXPECT_EQ(nfe.NotasFiscais().Count(), 2);

    EXPECT_THAT(Erro([&] {
                    nfe.NotasFiscais().LoadFromFile(QStringLiteral("/nao/existe.xml"));
                }).toStdString(),
                HasSubstr("Não foi possível abrir o arquivo /nao/existe.xml"));
}

// A file above 20 MB is refused from its size on disk, before it is read.
TEST(NotasFiscais, ArquivoAcimaDe20MBRecusadoSemLer) {
    QTemporaryDir pasta;
    const QString arquivo = pasta.filePath(QStringLiteral("grande-nfe.xml"));
    const QByteArray nota = LeArquivo(PastaDados() + QStringLiteral("/nfe/nfe_proc_with_fcp.xml"));
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(nota);
    ASSERT_TRUE(f.resize(kMaxBytesDocumentoNFe + 1)); // sparse
    f.close();
    TFisNFe nfe;
    EXPECT_EQ(Erro([&] { nfe.NotasFiscais().LoadFromFile(arquivo); }),
              QStringLiteral("Documento recusado: o arquivo tem mais de 20 MB, acima do limite de "
                             "um documento da NF-e."));
    EXPECT_EQ(nfe.NotasFiscais().Count(), 0);
    ASSERT_TRUE(f.resize(nota.size()));
    EXPECT_TRUE(nfe.NotasFiscais().LoadFromFile(arquivo));
}

// Texts become UTF-8 behind the UTF-8 declaration; a signed text is also the
// signed XML.
TEST(NotasFiscais, XMLOriginalEmUtf8) {
    TFisNFe nfe;
    NotaFiscal& nota = nfe.NotasFiscais().Add();
    struct Caso {
        QByteArray entrada, esperado;
        bool assinado;
    };
    const Caso casos[] = {
        {"<a>Ação</a>", kDeclaracao + "<a>Ação</a>", false},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>A\xE7\xE3o</a>",
         kDeclaracao + "<a>Ação</a>", false},
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?><a><Signature/></a>",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?><a><Signature/></a>", true},
    };
    for (const Caso& c : casos) {
        nota.SetXMLOriginal(c.entrada);
        EXPECT_EQ(nota.XMLOriginal(), c.esperado);
        // Reading XMLAssinado would sign an unsigned note.
        if (c.assinado) {
            EXPECT_EQ(nota.XMLAssinado(), c.esperado);
        }
    }
}

// Signature checks of the list: an empty list says so by model; failing notes
// add their texts.
TEST(NotasFiscais, VerificarAssinaturaDaLista) {
    TFisNFe nfe;
    QString erros;
    nfe.Configuracoes().Geral().SetModeloDF(moNFCe);
    EXPECT_FALSE(nfe.NotasFiscais().VerificarAssinatura(erros));
    EXPECT_EQ(erros, QStringLiteral("Nenhuma NFCe carregada"));
    nfe.Configuracoes().Geral().SetModeloDF(moNFe);
    EXPECT_FALSE(nfe.NotasFiscais().VerificarAssinatura(erros));
    EXPECT_EQ(erros, QStringLiteral("Nenhuma NFe carregada"));

    nfe.NotasFiscais().Add().SetXMLOriginal("<outro/>");
    EXPECT_FALSE(nfe.NotasFiscais().VerificarAssinatura(erros));
    EXPECT_EQ(erros, QStringLiteral("Falha na validação da assinatura da nota: 0\r\nNFe não "
                                    "encontrada no XML\r\n"));
}

// The list needs an NF-e component; printing needs a linked report.
TEST(NotasFiscais, DonoEImpressao) {
    TFisDFe generico;
    EXPECT_EQ(Erro([&] { TNotasFiscais notas(&generico); }),
              QStringLiteral("AOwner deve ser do tipo TFisNFe"));

    TFisNFe nfe;
    nfe.Configuracoes().Geral().SetModeloDF(moNFCe);
    TNotasFiscais& notas = nfe.NotasFiscais();
    NotaFiscal& nota = notas.Add();
    nota.NFe().Ide.nNF = 7;
    EXPECT_EQ(Erro([&] { notas.Imprimir(); }), QStringLiteral("Componente DANFE não associado."));
    EXPECT_EQ(Erro([&] { nota.Imprimir(); }), QStringLiteral("Componente DANFCe não associado."));

    RelatorioTeste relatorio;
    nfe.SetDANFE(&relatorio);
    QBuffer fluxo;
    fluxo.open(QIODevice::ReadWrite);
    notas.Add().NFe().Ide.nNF = 8;
    notas.Imprimir();
    notas.ImprimirCancelado();
    notas.ImprimirResumido();
    notas.ImprimirPDF();
    notas.ImprimirPDF(fluxo);
    notas.ImprimirResumidoPDF();
    notas.ImprimirResumidoPDF(fluxo);
    nota.Imprimir();
    notas[1].ImprimirPDF();
    nota.ImprimirPDF(fluxo);
    EXPECT_EQ(relatorio.chamadas,
              (QStringList{"DANFE:todas", "Cancelado:todas", "Resumido:todas", "PDF:todas0",
                           "PDFStream:todas", "ResumidoPDF:todas", "ResumidoPDFStream:todas",
                           "DANFE:7", "PDF:81", "PDFStream:7"}));

    notas.SetItem(1, nota);
    EXPECT_EQ(notas[1].NFe().Ide.nNF, 7);

    // The receipt report counts the notes from 1, so the second note is 2.
    relatorio.classe = QStringLiteral("TFisNFeDANFCEFR");
    relatorio.chamadas.clear();
    notas[1].ImprimirPDF();
    EXPECT_EQ(relatorio.chamadas, QStringList{"PDF:72"});
}

// Signing saves the signed document when the settings ask for it (and not
// when only processed documents are to be saved).
TEST(NotasFiscais, AssinarSalvaQuandoConfigurado) {
    struct Caso {
        bool salvar, apenasProcessadas, grava;
    };
    const Caso casos[] = {{true, false, true}, {true, true, false}, {false, false, false}};
    for (const Caso& c : casos) {
        AmbienteSefaz a;
        a.nfe.Configuracoes().Arquivos().SetSalvar(c.salvar);
        a.nfe.Configuracoes().Arquivos().SetSalvarApenasNFeProcessadas(c.apenasProcessadas);
        NotaFiscal& nota = a.nfe.NotasFiscais().Add();
        nota.NFe() = NFCeDaLoja();
        nota.Assinar();
        const QString arquivo = nota.CalcularNomeArquivoCompleto();
        EXPECT_EQ(QFile::exists(arquivo), c.grava) << arquivo.toStdString();
        if (c.grava) {
            EXPECT_EQ(Arquivo(arquivo), nota.XMLAssinado());
        }
        EXPECT_TRUE(nota.NomeArq().isEmpty());
    }
}

// A note saved under its key follows its key when the document changes.
TEST(NotasFiscais, NomeSegueAChaveAoGerarDeNovo) {
    AmbienteSefaz a;
    NotaFiscal& nota = a.nfe.NotasFiscais().Add();
    nota.NFe() = NFCeDaLoja();
    ASSERT_TRUE(nota.GravarXML({}, a.pasta.path()));
    const QString antes = nota.NomeArq();
    nota.NFe().Ide.nNF = 1002;
    nota.GerarXML();
    EXPECT_NE(nota.NomeArq(), antes);
    EXPECT_EQ(nota.NomeArq(), a.pasta.path() + u'/' + Chave(nota) + QStringLiteral("-nfe.xml"));
}
