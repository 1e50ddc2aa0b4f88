// The small tools of the manager: key to the clipboard, the packages' folder,
// the comparison tool, the XML import window, the package name.
#include "MundoGerenciador.h"
#include "UCaminhos.h"
#include "UProcesso.h"
#include "UVendaAtual.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QUrl>
#include <gtest/gtest.h>

using teste::MundoGerenciador;
using teste::NotaTeste;
using velk::teste::RoteiroModal;

namespace {

// Catches the folders the manager asks the desktop to open.
class PastasAbertas : public QObject {
    Q_OBJECT
public:
    PastasAbertas() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "abre"); }
    ~PastasAbertas() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QStringList pastas;
public slots:
    void abre(const QUrl& url) { pastas << url.toLocalFile(); }
};

} // namespace

TEST(GerenciadorFerramentas, ChavePastaBrindorEImportacao) {
    MundoGerenciador m;
    NotaTeste n;
    n.numero = 42;
    m.Nota(n);
    auto f = m.Abre();

    {
        RoteiroModal roteiro;
        m.Responde(roteiro);
        f->ui.C1->trigger();
    }
    EXPECT_EQ(QGuiApplication::clipboard()->text(), MundoGerenciador::Chave(42));
    ASSERT_EQ(m.vistas.size(), 1);
    EXPECT_EQ(m.vistas[0].texto, QStringLiteral("Chave copiada!"));

    // The company's package folder when it exists, else the folder of all.
    PastasAbertas abertas;
    const QString xmls = QDir::cleanPath(velk::PastaPrograma() + QStringLiteral("XMLs"));
    // Packages of earlier tests of this program may be there.
    QDir(xmls).removeRecursively();
    f->ui.img_open_xml->click();
    QDir().mkpath(xmls + QStringLiteral("/11222333000181"));
    f->ui.img_open_xml->click();
    EXPECT_EQ(abertas.pastas.join(u'\n').toStdString(),
              (xmls + u'\n' + xmls + QStringLiteral("/11222333000181")).toStdString());

    // The comparison tool starts from the program folder, without waiting.
    QStringList iniciados;
    velk::DefineLancador([&](const QString& programa, const QStringList& args, bool esperar) {
        iniciados << programa + u'|' + args.join(u' ') + u'|' + (esperar ? u'S' : u'N');
        return velk::ResultadoProcesso{true, 0, {}};
    });
    f->ui.cmd_suporte->setVisible(true);
    f->ui.cmd_suporte->click();
    f->ui.cmd_comparar_xml->click();
    velk::DefineLancador({});
    EXPECT_EQ(iniciados, QStringList{velk::CaminhoPrograma(QStringLiteral("Brindor.exe")) +
                                     QStringLiteral("||N")});
    EXPECT_FALSE(f->ui.gb_suporte->isVisibleTo(f.get()));

    // The import window is opened through the registry; the list is rerun.
    int aberturas = 0;
    RegistraJanela(QStringLiteral("TfrmImportaXML"), [&](int) {
        ++aberturas;
        m.sql(QStringLiteral("UPDATE VENDAS SET NFCE_STATUS = 'Importada' WHERE NFCE_NUM = 42;"));
        return 1;
    });
    f->ui.cmd_suporte->click();
    f->ui.cmd_importar_xml->click();
    RegistraJanela(QStringLiteral("TfrmImportaXML"), {});
    EXPECT_EQ(aberturas, 1);
    EXPECT_EQ(f->QNFce.Linhas().front().NFCE_STATUS, QStringLiteral("Importada"));
}

TEST(GerenciadorFerramentas, NomeDoPacote) {
    const struct {
        const char* razao;
        const char* nome;
    } casos[] = {
        {"MERCADO BOM PRECO LTDA", "XML_MERCADO_BONFCe_CX1-01-03-2024_31-03-2024"},
        {"BAR ZE", "XML_BAR_ZENFCe_CX1-01-03-2024_31-03-2024"},
        {"A/B\\C LTDA ME", "XML_A_B_C_LTDANFCe_CX1-01-03-2024_31-03-2024"},
        {"", "XML_NFCe_CX1-01-03-2024_31-03-2024"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(TFrmGerenciador::NomePacote(QString::fromUtf8(c.razao), 1,
                                              QStringLiteral("01/03/2024"),
                                              QStringLiteral("31/03/2024")),
                  QString::fromUtf8(c.nome))
            << c.razao;
}

#include "GerenciadorFerramentasTest.moc"
