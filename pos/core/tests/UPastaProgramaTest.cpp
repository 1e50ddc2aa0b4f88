// The program folder the build lays out as a shop installs it: the programs
// side by side, and every file they read from it at run time, laid out as the
// upgraded program keeps them. The end-to-end road runs these checks again on
// its installed folder after the programs started there
// (VELK_PASTA_PROGRAMA_CONFERIDA names it).
#include "UDM.h"
#include "UProcesso.h"
#include "VelkTeste.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

namespace {

QString Pasta() {
    const QString conferida = qEnvironmentVariable("VELK_PASTA_PROGRAMA_CONFERIDA");
    return (conferida.isEmpty() ? QStringLiteral(VELK_PASTA_PROGRAMA_INSTALADA) : conferida) + u'/';
}

// The programs this folder's programs start, by the names they use.
TEST(PastaPrograma, ProgramasQueUmIniciaDoOutroLadoALado) {
    const QByteArray antes = qgetenv("VELK_PROGRAM_DIR");
    qputenv("VELK_PROGRAM_DIR", Pasta().toUtf8());
    for (const char* nome : {"VELK_NFCe.exe", "VELK_NFCe_Update.exe", "BackupVELK.exe",
                             "Brindor.exe", "velk-atualiza-banco"}) {
        const QString caminho = velk::CaminhoPrograma(QString::fromLatin1(nome));
        EXPECT_EQ(QFileInfo(caminho).absolutePath() + u'/', Pasta()) << nome;
        EXPECT_TRUE(QFileInfo(caminho).isExecutable()) << caminho.toStdString();
    }
    qputenv("VELK_PROGRAM_DIR", antes);
}

// Every picture of the standard skin the windows load, drawn at the size of
// the window it lies under.
TEST(PastaPrograma, CadaFiguraDoTemaPadrao) {
    const QHash<QString, QSize> tamanhos = {
        {"fundo.jpg", {1024, 768}},     {"troco.jpg", {610, 511}},   {"fechavenda.jpg", {500, 565}},
        {"carregando.jpg", {450, 130}}, {"tef.jpg", {446, 155}},     {"tefentrada.jpg", {420, 170}},
        {"tefmenu.jpg", {420, 360}},    {"balanca.jpg", {585, 240}}, {"login.jpg", {400, 300}},
        {"logores.jpg", {320, 120}},
    };
    int vistas = 0;
    for (const TFundoSkin& f : FundosSkin) {
        const QString nome = QString::fromLatin1(f.Arquivo);
        const QImage figura(Pasta() + QStringLiteral("Skin/padrao/") + nome);
        ASSERT_FALSE(figura.isNull()) << f.Arquivo;
        EXPECT_EQ(figura.size(), tamanhos.value(nome)) << f.Arquivo;
        ++vistas;
    }
    EXPECT_EQ(vistas, tamanhos.size());
    // The default logo of the main window, where the settings and the upgrade
    // put it.
    EXPECT_FALSE(QImage(Pasta() + QStringLiteral("Skin/padrao/logo_velk.jpg")).isNull());
}

// The skin as the upgrade leaves it: the standard pictures in Skin/padrao, the
// shop's own folder beside it, and none of the pictures the first start moves
// from the top of Skin into the shop's own (a later start would find them
// gone from where the folder had them).
TEST(PastaPrograma, TemaComoAAtualizacaoODeixa) {
    const QDir skin(Pasta() + QStringLiteral("Skin"));
    EXPECT_TRUE(QFileInfo(skin.filePath(QStringLiteral("padrao"))).isDir());
    EXPECT_TRUE(QFileInfo(skin.filePath(QStringLiteral("personalizado"))).isDir());
    QStringList movidas;
    for (const QString& nome : skin.entryList(QDir::Files))
        for (const char* daAtualizacao :
             {"Fundo.jpg", "fechavenda.jpg", "Login.jpg", "tef.jpg", "tefentrada.jpg",
              "tefmenu.jpg", "carregando.jpg", "balanca.jpg", "troco.jpg", "logo_velk.jpg"})
            if (nome.compare(QString::fromLatin1(daAtualizacao), Qt::CaseInsensitive) == 0)
                movidas << nome;
    EXPECT_EQ(movidas.join(u' ').toStdString(), "");
}

TEST(PastaPrograma, SchemasModelosETabelaDeServicos) {
    const QDir origem(QStringLiteral(VELK_TESTE_FONTES_SCHEMAS));
    const QStringList xsd = origem.entryList({QStringLiteral("*.xsd")}, QDir::Files);
    ASSERT_FALSE(xsd.isEmpty());
    EXPECT_EQ(QDir(Pasta() + QStringLiteral("Schemas/ve400"))
                  .entryList({QStringLiteral("*.xsd")}, QDir::Files),
              xsd);
    for (const char* modelo : {"DANFeNFCea4.fr3", "DANFeNFCe48.fr3", "DANFeNFCe5_00.fr3",
                               "EventosNFCe.fr3", "INUTILIZACAONFCE.fr3"})
        EXPECT_TRUE(
            QFileInfo(Pasta() + QStringLiteral("Report/") + QString::fromLatin1(modelo)).isFile())
            << modelo;
    EXPECT_TRUE(QFileInfo(Pasta() + QStringLiteral("FisNFeServicos.ini")).isFile());
}

} // namespace
