// The gzip routine both ways: what it packs unpacks to the same bytes, what
// the outside gzip program packs it unpacks too, and a broken container gives
// nothing rather than part of a document.
#include "UFisGZip.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <gtest/gtest.h>

using namespace velk;

namespace {

// `gzip -c` of the bytes, run as the outside program.
QByteArray GzipDeFora(const QByteArray& dados) {
    QProcess p;
    p.start(QStringLiteral("gzip"), {QStringLiteral("-c"), QStringLiteral("-9")});
    if (!p.waitForStarted())
        return {};
    p.write(dados);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

QByteArray TextoGrande() {
    QByteArray r;
    for (int i = 0; r.size() < 300 * 1024; ++i)
        r += "<det nItem=\"" + QByteArray::number(i) + "\"><xProd>AÇÚCAR CRISTAL " +
             QByteArray::number(i * 7919 % 1000) + "</xProd></det>";
    return r;
}

} // namespace

TEST(GZip, IdaEVoltaByteAByte) {
    const QByteArray casos[] = {
        QByteArray(),
        QByteArrayLiteral("a"),
        QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><resNFe>São Paulo & "
                          "Cia</resNFe>"),
        QByteArray("\0\x01\xff\r\n", 5),
        TextoGrande(),
    };
    for (const QByteArray& texto : casos) {
        SCOPED_TRACE(texto.left(60).toStdString());
        const QByteArray compactado = Gzip(texto);
        ASSERT_TRUE(compactado.startsWith("\x1f\x8b"));
        QByteArray volta;
        EXPECT_TRUE(Gunzip(compactado, volta));
        EXPECT_EQ(volta, texto);
        if (texto.isEmpty())
            continue;
        const QByteArray deFora = GzipDeFora(texto);
        ASSERT_FALSE(deFora.isEmpty());
        EXPECT_TRUE(Gunzip(deFora, volta));
        EXPECT_EQ(volta, texto);
        EXPECT_TRUE(DecodificarDocZip(deFora.toBase64(), volta));
        EXPECT_EQ(volta, texto);
    }
}

TEST(GZip, ConteinerQuebradoNaoDaNada) {
    const QByteArray bom = GzipDeFora(TextoGrande());
    ASSERT_GT(bom.size(), 100);
    QByteArray corrompido = bom;
    corrompido[bom.size() / 2] = static_cast<char>(corrompido[bom.size() / 2] ^ 0x55);
    QByteArray crcErrado = bom;
    crcErrado[bom.size() - 6] = static_cast<char>(crcErrado[bom.size() - 6] ^ 0x01);
    const struct {
        const char* nome;
        QByteArray dados;
    } casos[] = {
        {"vazio", QByteArray()},
        {"texto comum", QByteArrayLiteral("<resNFe/>")},
        {"cortado", bom.left(bom.size() / 2)},
        {"sem o final", bom.left(bom.size() - 4)},
        {"corrompido", corrompido},
        {"CRC errado", crcErrado},
        {"lixo depois do fim", bom + "lixo"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        QByteArray saida = QByteArrayLiteral("antes");
        EXPECT_FALSE(Gunzip(c.dados, saida));
        EXPECT_TRUE(saida.isEmpty());
    }
    QByteArray xml = QByteArrayLiteral("antes");
    EXPECT_FALSE(DecodificarDocZip(QByteArrayLiteral("@@não é base64@@"), xml));
    EXPECT_TRUE(xml.isEmpty());
    EXPECT_FALSE(DecodificarDocZip(QByteArrayLiteral("PHJlc05GZS8+"), xml)); // "<resNFe/>"
    EXPECT_TRUE(xml.isEmpty());
}

// The containers of the tests' data (the fuzzer's seeds and what it found),
// each with what it must give: the bytes of the document it packs, or
// nothing. A new file in the folder needs its line in the table.
TEST(GZip, ArquivosDosDados) {
    const QString dados = QStringLiteral(VELK_TESTING_DIR "/data");
    const auto le = [](const QString& caminho) {
        QFile f(caminho);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << caminho.toStdString();
        return f.readAll();
    };
    // File -> the document it unpacks to (empty name: refused).
    const QMap<QString, QString> casos = {
        {QStringLiteral("nfce.xml.gz"), QStringLiteral("nfce.xml")},
        {QStringLiteral("nfce.xml.gz.b64"), QStringLiteral("nfce.xml")},
        {QStringLiteral("evento-cancelamento-assinado.xml.gz"),
         QStringLiteral("evento-cancelamento-assinado.xml")},
        {QStringLiteral("nfe_proc_csosn202.xml.gz"), QStringLiteral("nfe/nfe_proc_csosn202.xml")},
        {QStringLiteral("vazio.gz"), QStringLiteral("-")},
    };
    const QStringList arquivos =
        QDir(dados + QStringLiteral("/gzip")).entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(arquivos.isEmpty());
    for (const QString& arquivo : arquivos) {
        SCOPED_TRACE(arquivo.toStdString());
        ASSERT_TRUE(casos.contains(arquivo)) << "arquivo dos dados sem caso na tabela";
        const QByteArray bytes = le(dados + QStringLiteral("/gzip/") + arquivo);
        const QString documento = casos.value(arquivo);
        QByteArray saida = QByteArrayLiteral("antes");
        const bool lido = arquivo.endsWith(QStringLiteral(".b64")) ? DecodificarDocZip(bytes, saida)
                                                                   : Gunzip(bytes, saida);
        if (documento.isEmpty()) {
            EXPECT_FALSE(lido);
            EXPECT_TRUE(saida.isEmpty());
            continue;
        }
        EXPECT_TRUE(lido);
        const QByteArray esperado =
            documento == QStringLiteral("-") ? QByteArray() : le(dados + u'/' + documento);
        EXPECT_EQ(saida, esperado);
    }
}
