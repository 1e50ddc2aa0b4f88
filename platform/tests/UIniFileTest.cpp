/*
 * Checks the INI reader and writer against real files on disk, comparing both the values returned
 * and the exact bytes left behind. Each test puts a file under VELK_ROOT with escreve, works on it
 * through a TIniFile, and reads the raw bytes back with le where the layout matters. The cases
 * cover lookup without regard to case, edits that leave the rest of the file alone, text encoding,
 * writers in parallel and refused writes. Tests use different file names, so none depends on what
 * another left.
 */
#include "UIniFile.h"

#include "VelkTeste.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>
#include <vector>

using velk::TIniFile;

namespace {

QString escreve(const QString& nome, const QByteArray& bytes) {
    // VELK_ROOT has to be set before the tests run; unset, it reads as empty and the path would
    // start at the file system root.
    const QString caminho = qEnvironmentVariable("VELK_ROOT") + u'/' + nome;
    QFile f(caminho);
    // The QFile destructor flushes and closes the file on return, so a TIniFile opened next finds
    // the complete contents.
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return caminho;
}

QByteArray le(const QString& caminho) {
    QFile f(caminho);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Holds what a rewrite could easily spoil: comments, spaces around an equals sign, a blank line
// between sections, CRLF breaks and names in mixed case.
const QByteArray manual = "; configuracao do caixa\r\n"
                          "[ConfiguracaoLocal]\r\n"
                          "CaminhoBancoServer = 192.168.0.10:C:\\VELK\\FRENTE.FDB\r\n"
                          "Empresa=1\r\n"
                          "\r\n"
                          "; comentario no meio\r\n"
                          "[VENDAS]\r\n"
                          "SELCLI=N\r\n";

} // namespace

TEST(TIniFile, LeituraComoWindows) {
    const QString arq = escreve("conf.ini", manual + "[Outros]\r\nAspas=\"com aspas\"\r\n"
                                                     "Vazio=\r\n;Comentada=1\r\n");
    TIniFile ini(arq);
    // An empty value and a missing key differ: Vazio gives an empty text, while Falta gives the
    // default. The commented key counts as missing.
    struct Caso {
        const char* secao;
        const char* chave;
        const char* esperado;
    } casos[] = {
        {"configuracaolocal", "caminhobancoserver", "192.168.0.10:C:\\VELK\\FRENTE.FDB"},
        {"CONFIGURACAOLOCAL", "EMPRESA", "1"},
        {"vendas", "selcli", "N"},
        {"Outros", "Aspas", "com aspas"},
        {"Outros", "Vazio", ""},
        {"Outros", "Comentada", "padrao"},
        {"Outros", "Falta", "padrao"},
        {"SemSecao", "Empresa", "padrao"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(ini.ReadString(c.secao, c.chave, "padrao").toStdString(), c.esperado)
            << c.secao << "/" << c.chave;
    EXPECT_EQ(ini.ReadInteger("ConfiguracaoLocal", "Empresa", 0), 1);
    // SELCLI holds N, which is not a number, so the default 7 comes back.
    EXPECT_EQ(ini.ReadInteger("VENDAS", "SELCLI", 7), 7);
    EXPECT_TRUE(ini.SectionExists("vendas"));
    // Empresa exists, but in another section; a key must not be found outside its own.
    EXPECT_FALSE(ini.ValueExists("vendas", "empresa"));
    EXPECT_EQ(ini.ReadSection("configuracaolocal"), (QStringList{"CaminhoBancoServer", "Empresa"}));
}

TEST(TIniFile, GravarUmaChaveMantemOsOutrosBytes) {
    const QString arq = escreve("CONF.INI", manual);
    TIniFile ini(arq);
    ASSERT_TRUE(ini.WriteString("configuracaolocal", "EMPRESA", "2"));
    QByteArray esperado = manual;
    // The key was asked for as EMPRESA, yet the file keeps its spelling Empresa; only the value
    // changes.
    esperado.replace("Empresa=1\r\n", "Empresa=2\r\n");
    EXPECT_EQ(le(arq).toStdString(), esperado.toStdString());

    // A new key goes at the end of its section, before the blank line.
    ASSERT_TRUE(ini.WriteString("ConfiguracaoLocal", "SKIN", "padrao"));
    esperado.replace("Empresa=2\r\n", "Empresa=2\r\nSKIN=padrao\r\n");
    EXPECT_EQ(le(arq).toStdString(), esperado.toStdString());

    // A new section is appended with the file's own line break.
    ASSERT_TRUE(ini.WriteString("OUTROS", "XML_MOV_CNPJ", "S"));
    esperado += "[OUTROS]\r\nXML_MOV_CNPJ=S\r\n";
    EXPECT_EQ(le(arq).toStdString(), esperado.toStdString());
    EXPECT_EQ(ini.ReadString("outros", "xml_mov_cnpj", ""), "S");
}

TEST(TIniFile, ArquivoAusenteECodificacaoAnsi) {
    const QString arq = qEnvironmentVariable("VELK_ROOT") + "/novo.ini";
    TIniFile ini(arq);
    EXPECT_EQ(ini.ReadString("A", "B", "x"), "x");
    ASSERT_TRUE(ini.WriteString("ConfiguracaoLocal", "Loja", "Pão de Açúcar"));
    // One byte per accented letter is expected. The literal is split after \xFA because the
    // letters c and a that follow are hex digits too and would be taken into the escape.
    EXPECT_EQ(le(arq), QByteArray("[ConfiguracaoLocal]\r\nLoja=P\xE3o de A\xE7\xFA"
                                  "car\r\n"));
    EXPECT_EQ(ini.ReadString("configuracaolocal", "loja", ""), "Pão de Açúcar");

    // A file kept in UTF-8 stays UTF-8.
    const QString utf8 = escreve("utf8.ini", "[A]\nNome=Não\n");
    TIniFile ini8(utf8);
    EXPECT_EQ(ini8.ReadString("a", "nome", ""), "Não");
    ASSERT_TRUE(ini8.WriteString("A", "Outro", "Açúcar"));
    // The new line ends in a bare LF, the break this file already used, not CRLF.
    EXPECT_EQ(le(utf8), QByteArray("[A]\nNome=Não\nOutro=Açúcar\n"));
}

TEST(TIniFile, EscritoresConcorrentesNaoPerdemChaves) {
    const QString arq = escreve("conc.ini", "[S]\r\n");
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread has its own TIniFile on the same path, so the protection has to work between
        // objects, not just inside one.
        threads.emplace_back(QThread::create([arq, t] {
            TIniFile ini(arq);
            for (int i = 0; i < 50; ++i)
                (void)ini.WriteString("S", QString("T%1_%2").arg(t).arg(i), QString::number(i));
        }));
        threads.back()->start();
    }
    // The threads must end before the count is taken and before their QThread objects are
    // destroyed, since destroying a running QThread aborts the program.
    for (auto& th : threads)
        th->wait();
    TIniFile ini(arq);
    // 4 threads times 50 keys, T0_0 to T3_49, with no name repeated; a lost update would give
    // fewer than 200.
    EXPECT_EQ(ini.ReadSection("S").size(), 200);
}

TEST(TIniFile, FalhaDeGravacaoDizPorque) {
    // Nothing can be created under /proc, not even by root, so the write fails whichever user runs
    // the tests.
    TIniFile ini("/proc/velk-nao-existe/conf.ini");
    QString erro;
    EXPECT_FALSE(ini.WriteString("A", "B", "C", &erro));
    EXPECT_FALSE(erro.isEmpty());
}

// A value written from outside text cannot add sections or keys: a line break
// in a section, key or value is refused and the file stays as it was.
TEST(TIniFile, QuebraDeLinhaEhRecusada) {
    const QString arq = escreve("quebra.ini", manual);
    TIniFile ini(arq);
    // Covers CRLF and a lone LF in the value, a lone CR in the key and a lone LF in the section.
    const struct {
        const char* secao;
        const char* chave;
        const char* valor;
    } casos[] = {
        {"VENDAS", "SELCLI", "a\r\n[X]"},
        {"VENDAS", "SELCLI", "a\nSenha=1"},
        {"VENDAS", "SEL\rCLI", "S"},
        {"VEN\nDAS", "SELCLI", "S"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.valor);
        QString erro;
        EXPECT_FALSE(ini.WriteString(c.secao, c.chave, c.valor, &erro));
        EXPECT_EQ(erro, QStringLiteral("Quebra de linha não é permitida em seção, chave ou valor "
                                       "do arquivo ") +
                            arq);
        EXPECT_EQ(le(arq), manual);
    }
    // The first case carried a [X] line in its value; the section must not have come into being.
    EXPECT_FALSE(ini.SectionExists("X"));
}
