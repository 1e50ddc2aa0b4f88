#include "Func.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUuid>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <zip.h>

using velk::Currency;

namespace {

QString raiz() {
    return qEnvironmentVariable("VELK_ROOT");
}
// Bare file names such as "leiame.txt" are looked up in this folder, so the tests put such files
// here.
QString programa() {
    return qEnvironmentVariable("VELK_PROGRAM_DIR");
}

// Creates the missing folders first. A failed ASSERT leaves only this helper: the failure is
// recorded, but the calling test goes on.
void escreve(const QString& caminho, const QByteArray& dados) {
    QDir().mkpath(QFileInfo(caminho).absolutePath());
    QFile f(caminho);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << caminho.toStdString();
    f.write(dados);
}

QByteArray le(const QString& caminho) {
    QFile f(caminho);
    // The marker tells a missing file from an empty one and shows up in the message of a failed
    // comparison.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
}

// The result is dereferenced unchecked, so the text must be a number that DeTextoXml accepts.
Currency valor(const char* texto) {
    return *Currency::DeTextoXml(QString::fromLatin1(texto));
}

// Ten random hexadecimal digits keep the name apart from programs of earlier or parallel runs,
// which a test that ends processes by name would otherwise hit.
QString nomeUnico(const char* prefixo) {
    return QString::fromLatin1(prefixo) + QUuid::createUuid().toString(QUuid::Id128).left(10);
}

} // namespace

// ------------------------------------------------------------------ text

TEST(Func, RotinasDeTexto) {
    struct Caso {
        QString obtido, esperado;
    };
    // The edge rows fix the tolerant behaviour: removing an empty text changes nothing, a zero or
    // negative count gives an empty text, and asking for more characters than there are gives the
    // whole text.
    const Caso casos[] = {
        {TrocaCaractere("01/02/2024", "/", ""), "01022024"},
        {TrocaCaractere("2024/03", "/", "-"), "2024-03"},
        {TrocaCaractere("NOME DO ARQUIVO", " ", "_"), "NOME_DO_ARQUIVO"},
        {TrocaCaractere("1234,56", ",", "."), "1234.56"},
        {TrocaCaractere("1234.56", ".", ","), "1234,56"},
        {TrocaCaractere("sem troca", "/", "-"), "sem troca"},
        {RetiraTexto("abcXYabcXY", "XY"), "abcabc"},
        {RetiraTexto("abc", ""), "abc"},
        {RetiraMascara(" 12.345.678/0001-95 "), "12345678000195"},
        {RetiraMascara("10:30"), "1030"},
        {RetiraMascara("1,50"), "150"},
        {SomenteNumeros("(11) 9876-5432 ramal 7"), "11987654327"},
        {SomenteNumeros("abc"), ""},
        {RepeteTexto("ab", 3), "ababab"},
        {RepeteTexto("ab", 0), ""},
        {RepeteTexto("ab", -2), ""},
        {Direita("abcdef", 2), "ef"},
        {Direita("ab", 5), "ab"},
        {Direita("ab", 0), ""},
        {Direita("ab", -1), ""},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(c.obtido.toStdString(), c.esperado.toStdString());
}

TEST(Func, FormataZeros) {
    struct Caso {
        int largura, casas;
        Currency numero;
        const char* esperado;
    };
    // The width counts the whole text, comma and decimals included: 12.5 with width 8 and two
    // decimals is "12,50", five characters, so three zeros go in front. A longer number loses its
    // leading digits.
    const Caso casos[] = {
        {44, 0, Currency::DeInteiro(12345678), "00000000000000000000000000000000000012345678"},
        {9, 0, Currency::DeInteiro(1234), "000001234"},
        {3, 0, Currency::DeInteiro(12345), "345"}, // wider than the width
        {8, 2, valor("12.5"), "00012,50"},
        {6, 1, valor("1.25"), "0001,3"}, // written rounded, halves up
        {10, 6, valor("3.1416"), "003,141600"},
        {0, 0, Currency::DeInteiro(5), ""},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(FormataZeros(c.largura, c.casas, c.numero).toStdString(), c.esperado)
            << c.largura << " " << c.casas;
    // The overload for whole numbers must pad the same way: 44 places less 8 digits leave 36
    // zeros.
    EXPECT_EQ(FormataZeros(44, 0, qint64(87654321)).size(), 44);
    EXPECT_EQ(FormataZeros(44, 0, qint64(87654321)).toStdString(),
              std::string(36, '0') + "87654321");
}

TEST(Func, TextoParaValorCortaSemArredondar) {
    struct Caso {
        int casas;
        const char* valor;
        const char* esperado;
    };
    // Digits are dropped towards zero, so -12.3456 gives -12.34 and not -12.35. A negative number
    // of places counts as none, and -0.05 cut to one place is a zero without a minus sign.
    const Caso casos[] = {
        {2, "12.3456", "12.3400"}, {2, "-12.3456", "-12.3400"}, {0, "9.99", "9.0000"},
        {4, "1.2345", "1.2345"},   {3, "0.0009", "0.0000"},     {6, "1.5", "1.5000"},
        {-1, "7.5", "7.0000"},     {1, "-0.05", "0.0000"},      {2, "1234567.891", "1234567.8900"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(TextoParaValor(c.casas, valor(c.valor)).ParaTextoXml(4).toStdString(), c.esperado)
            << c.casas << " " << c.valor;
}

// ------------------------------------------------------------------ documents

TEST(Func, ValorDigitoEValorCaractereCNPJ) {
    EXPECT_EQ(ValorDigito(u'0'), 0);
    EXPECT_EQ(ValorDigito(u'9'), 9);
    EXPECT_EQ(ValorDigito(u'A'), -1);
    EXPECT_EQ(ValorDigito(u' '), -1);
    struct Caso {
        char16_t c;
        int posicao, esperado;
    };
    // A character is worth its code less 48, so A is 65 - 48 = 17 and Z is 42, with small letters
    // counted as capitals. Positions start at 1; letters count only up to position 12, since 13
    // and 14 hold the check digits, which must be numeric.
    const Caso casos[] = {
        {u'0', 1, 0},  {u'7', 12, 7},  {u'A', 1, 17}, {u'a', 12, 17}, {u'Z', 5, 42}, {u'-', 2, -1},
        {u'/', 3, -1}, {u'A', 13, -1}, {u'5', 13, 5}, {u'z', 14, -1}, {u'0', 14, 0},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(ValorCaractereCNPJ(QChar(c.c), c.posicao), c.esperado)
            << char(c.c) << " " << c.posicao;
}

TEST(Func, ValidaCPFCNPJ) {
    struct Caso {
        const char* texto;
        bool esperado;
    };
    // For 529982247 the weights 10 down to 2 give the sum 295; the remainder by 11 is 9, so the
    // first check digit is 11 - 9 = 2. The rows spoil each check digit separately. Letters, large
    // or small, are accepted in the first twelve places of a CNPJ but not in a CPF, and lengths
    // other than 11 and 14 fail.
    const Caso casos[] = {
        {"529.982.247-25", true},
        {"52998224725", true},
        {"529.982.247-24", false},
        {"529.982.247-15", false},
        {"A29982247-25", false},
        {"11.222.333/0001-81", true},
        {"11222333000181", true},
        {"11.222.333/0001-80", false},
        {"11.222.333/0001-91", false},
        {"12.ABC.345/01DE-35", true},
        {"12.abc.345/01de-35", true},
        {"AB1234CD000160", true},
        {"12.ABC.345/01DE-36", false},
        {"12.ABC.345/01DE-3A", false},
        {"", false},
        {"123", false},
        {"1122233300018", false},
        {"112223330001811", false},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(ValidaCPFCNPJ(QString::fromLatin1(c.texto)), c.esperado) << c.texto;
}

// ------------------------------------------------------------------ password

TEST(Func, DesembaralhaSenha) {
    struct Caso {
        QString embaralhada, clara;
    };
    // Trimming touches only the ends: the blank inside "V Q" stays and yields a character of its
    // own.
    const Caso casos[] = {
        {"VQH}oUc],", "Senha@123"},
        {"  sY1$wSQ_`v])]4  ", "smtp.Velk#2024"}, // trimmed first
        {"oKM7[", "a\"b\\c"},
        {"V Q", "S]e"}, // a character outside the table gives the first clear one
        {QString::fromUtf8("ç"), "]"},
        {"", ""},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(DesembaralhaSenha(c.embaralhada).toStdString(), c.clara.toStdString());
}

// ------------------------------------------------------------------ version

TEST(Func, VersaoArquivoDeUmProgramaDoSistema) {
    // This link leads to the running test program itself, which must therefore carry the expected
    // version.
    EXPECT_EQ(VersaoArquivo("/proc/self/exe").toStdString(), VELK_VERSAO_ESPERADA);
    // A Windows path of the program, found without regard to case.
    const QString copia = raiz() + "/c/Programas/VELK NFCe";
    // QFile::copy neither creates folders nor replaces a file, so the folder is made first and the
    // copy must not exist yet.
    QDir().mkpath(QFileInfo(copia).absolutePath());
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), copia));
    EXPECT_EQ(VersaoArquivo("C:\\PROGRAMAS\\velk nfce").toStdString(), VELK_VERSAO_ESPERADA);
}

TEST(Func, VersaoArquivoSemVersao) {
    // A version written as plain text in a file does not count; "1000" is the answer whenever no
    // version is found, for a missing file as well.
    escreve(programa() + "/leiame.txt", "1.2.7.1\n");
    EXPECT_EQ(VersaoArquivo("leiame.txt"), "1000");
    EXPECT_EQ(VersaoArquivo("C:\\nao\\existe.exe"), "1000");
    // An executable that carries no version of ours.
    escreve(programa() + "/sem_versao", le("/bin/true"));
    EXPECT_EQ(VersaoArquivo("sem_versao"), "1000");
}

// ------------------------------------------------------------------ INI

TEST(Func, LeIniArquivo) {
    // The Windows line ends and the blanks around the value are deliberate: neither may show up in
    // what is read.
    escreve(programa() + "/Conf.ini",
            "[ConfiguracaoLocal]\r\nCaminhoBanco= C:\\VELK\\FRENTE.FDB \r\n;Comentario=x\r\n");
    EXPECT_EQ(LeIniArquivo("CONF.INI", "configuracaolocal", "CAMINHOBANCO").toStdString(),
              "C:\\VELK\\FRENTE.FDB");
    // A line starting with a semicolon is a comment, so its key does not exist. A missing key,
    // section or file gives an empty text and no error.
    EXPECT_EQ(LeIniArquivo("CONF.INI", "ConfiguracaoLocal", "Comentario"), "");
    EXPECT_EQ(LeIniArquivo("CONF.INI", "Outra", "CaminhoBanco"), "");
    EXPECT_EQ(LeIniArquivo("C:\\nao\\existe.ini", "ConfiguracaoLocal", "CaminhoBanco"), "");
}

// ------------------------------------------------------------------ folders

TEST(Func, LimpaPastaEApagaPasta) {
    const QString pasta = raiz() + "/c/VELKFRENTE/Temp";
    escreve(pasta + "/a.txt", "a");
    escreve(pasta + "/.oculto", "b");
    escreve(pasta + "/sub/c.txt", "c");
    LimpaPasta("C:\\velkfrente\\temp");
    // Hidden entries are listed too, so a surviving .oculto would show. Only the files at this
    // level go; the subfolder keeps its content.
    EXPECT_EQ(QDir(pasta).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"sub"});
    EXPECT_TRUE(QFile::exists(pasta + "/sub/c.txt"));

    escreve(pasta + "/a.txt", "a");
    // The files are deleted even though the folder itself has to stay.
    ApagaPasta("C:\\velkfrente\\temp"); // a subfolder keeps the folder
    EXPECT_TRUE(QFileInfo(pasta).isDir());
    EXPECT_FALSE(QFile::exists(pasta + "/a.txt"));

    QDir(pasta + "/sub").removeRecursively();
    escreve(pasta + "/d.txt", "d");
    // With the subfolder gone, deleting the last file leaves the folder empty and it is removed as
    // well.
    ApagaPasta("C:\\velkfrente\\temp");
    EXPECT_FALSE(QFileInfo::exists(pasta));
    ApagaPasta("C:\\velkfrente\\temp"); // missing: nothing happens
    LimpaPasta("C:\\velkfrente\\temp");
}

namespace {

struct EntradaZip {
    QByteArray conteudo;
    zip_uint16_t metodo;
};

// Reads an archive back with libzip: entry name -> content and method.
std::map<std::string, EntradaZip> leZip(const QString& arquivo, bool* ok) {
    // The map sorts by name in byte order, which lets a test compare the list of entries whatever
    // their order in the archive.
    std::map<std::string, EntradaZip> r;
    int erro = 0;
    // ZIP_CHECKCONS adds consistency checks, so a damaged archive fails to open. The caller must
    // look at ok, because an empty map also stands for a valid archive without entries.
    zip_t* z = zip_open(QFile::encodeName(arquivo).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &erro);
    *ok = z != nullptr;
    if (!z)
        return r;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        // The size is the uncompressed one. The buffer starts as zeros, so an entry that cannot be
        // read differs from the expected text.
        QByteArray dados(qsizetype(st.size), '\0');
        if (zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0)) {
            zip_fread(f, dados.data(), st.size);
            zip_fclose(f);
        }
        // The name belongs to the open archive and has to be copied into the map before zip_close.
        r[st.name] = {dados, st.comp_method};
    }
    zip_close(z);
    return r;
}

} // namespace

TEST(Func, CompactaPastaGeraZipComOsArquivos) {
    const QString pasta = raiz() + "/c/Backup/XML";
    const QByteArray xml = QByteArray("<NFe>") + QByteArray(4000, 'x') + "</NFe>";
    escreve(pasta + "/nota1.xml", xml);
    escreve(pasta + "/Transmitidas/202403/nota2.xml", "<NFe>2</NFe>");
    escreve(pasta + QString::fromUtf8("/Configuração.ini"), "[A]\r\n");
    // An empty folder can only survive in the archive through an entry of its own.
    QDir().mkpath(pasta + "/vazia");
    // This leftover is not a valid archive, so the routine has to replace it and cannot add to it.
    escreve(raiz() + "/c/Backup/XML.zip", "restos de um arquivo antigo");

    ASSERT_TRUE(CompactaPasta("C:\\BACKUP\\XML", "C:\\Backup", "XML"));
    bool ok = false;
    const auto zip = leZip(raiz() + "/c/Backup/XML.zip", &ok);
    ASSERT_TRUE(ok);
    std::vector<std::string> nomes;
    for (const auto& [nome, e] : zip)
        nomes.push_back(nome);
    // Folder names end in a slash and have their own entries. In byte order capitals come before
    // small letters, hence "Transmitidas/" before "nota1.xml".
    EXPECT_THAT(nomes,
                testing::ElementsAre("Configuração.ini", "Transmitidas/", "Transmitidas/202403/",
                                     "Transmitidas/202403/nota2.xml", "nota1.xml", "vazia/"));
    EXPECT_EQ(zip.at("nota1.xml").conteudo, xml);
    EXPECT_EQ(zip.at("nota1.xml").metodo, ZIP_CM_DEFLATE);
    EXPECT_EQ(zip.at("Transmitidas/202403/nota2.xml").conteudo, "<NFe>2</NFe>");
    // Even a few bytes are stored with the deflate method, not only the large file.
    EXPECT_EQ(zip.at("Transmitidas/202403/nota2.xml").metodo, ZIP_CM_DEFLATE);
}

TEST(Func, CompactaPastaDentroDaPropriaPastaEVazia) {
    const QString pasta = raiz() + "/c/Pacote";
    escreve(pasta + "/a.xml", "<a/>");
    // The target lies inside the folder being packed, so the old archive must not end up as an
    // entry of the new one.
    escreve(pasta + "/pacote.zip", "antigo");
    ASSERT_TRUE(CompactaPasta("C:\\Pacote", "C:\\Pacote", "pacote"));
    bool ok = false;
    auto zip = leZip(pasta + "/pacote.zip", &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(zip.size(), 1u);
    EXPECT_EQ(zip.begin()->first, "a.xml");

    QDir().mkpath(raiz() + "/c/Vazia");
    // A folder without files still succeeds: the result is a readable archive with no entries, and
    // it takes the place of the one written above.
    ASSERT_TRUE(CompactaPasta("C:\\Vazia", "C:\\Pacote", "pacote"));
    zip = leZip(pasta + "/pacote.zip", &ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(zip.empty());
}

TEST(Func, CompactaPastaFalhaSemPastaOuDestino) {
    QDir().mkpath(raiz() + "/c/Origem");
    escreve(raiz() + "/c/Origem/a.txt", "a");
    // Here the destination exists, so only the missing source can cause the failure; the next call
    // has it the other way round.
    EXPECT_FALSE(CompactaPasta("C:\\NaoExiste", raiz(), "x"));
    EXPECT_FALSE(CompactaPasta("C:\\Origem", "C:\\DestinoInexistente", "x"));
    EXPECT_FALSE(QFileInfo::exists(raiz() + "/c/DestinoInexistente"));
}

TEST(Func, CopiaArquivosMoveArquivoEPasta) {
    const QString base = raiz() + "/c/VELKFRENTE";
    escreve(base + "/a.xml", "a");
    QDir().mkpath(base + "/Destino");
    // A file into an existing folder.
    EXPECT_TRUE(CopiaArquivos(nullptr, "C:\\VELKFRENTE\\A.XML", "C:\\VELKFRENTE\\Destino", true));
    // The source is gone, so the file was moved and not just copied. The name on disk keeps its
    // small letters although the path was given in capitals.
    EXPECT_FALSE(QFile::exists(base + "/a.xml"));
    EXPECT_EQ(le(base + "/Destino/a.xml"), "a");
    // A file to a new name in a folder that does not exist yet.
    EXPECT_TRUE(CopiaArquivos(nullptr, "C:\\VELKFRENTE\\Destino\\a.xml",
                              "C:\\VELKFRENTE\\Novo\\b.xml", false));
    // The folder Novo was created on the way, and the last part of the path became the file's new
    // name.
    EXPECT_EQ(le(base + "/Novo/b.xml"), "a");
    // A folder into an existing one holding a folder of that name: merged,
    // files replaced.
    escreve(base + "/Lote/x.xml", "novo");
    escreve(base + "/Lote/sub/y.xml", "y");
    escreve(base + "/Destino/Lote/x.xml", "velho");
    escreve(base + "/Destino/Lote/z.xml", "z");
    EXPECT_TRUE(CopiaArquivos(nullptr, "C:\\VELKFRENTE\\Lote", "C:\\VELKFRENTE\\Destino", true));
    EXPECT_FALSE(QFileInfo::exists(base + "/Lote"));
    // Where both sides have the file, the moved one wins; z.xml, which only the target had, stays.
    EXPECT_EQ(le(base + "/Destino/Lote/x.xml"), "novo");
    EXPECT_EQ(le(base + "/Destino/Lote/z.xml"), "z");
    EXPECT_EQ(le(base + "/Destino/Lote/sub/y.xml"), "y");
    // Nothing to move.
    EXPECT_FALSE(
        CopiaArquivos(nullptr, "C:\\VELKFRENTE\\naoexiste.xml", "C:\\VELKFRENTE\\Destino", true));
    // The folder Lote went away with the move above, so the mask has nothing to match, which
    // counts as a failure.
    EXPECT_FALSE(
        CopiaArquivos(nullptr, "C:\\VELKFRENTE\\Lote\\*.*", "C:\\VELKFRENTE\\Destino", true));
}

TEST(Func, CopiaArquivosComCuringaParaSubpastaDaOrigem) {
    const QString base = raiz() + "/c/VELKFRENTE/NFCe/Transmitidas";
    escreve(base + "/chave1-nfe.xml", "1");
    escreve(base + "/CHAVE2-NFE.XML", "2");
    // As on Windows, the mask *.* also takes names without a dot.
    escreve(base + "/leiame", "sem ponto");
    escreve(base + "/202403/chave3-nfe.xml", "3");
    // The destination lies inside the source and matches *.* itself. It has to be left out of the
    // move, or the folder would go into itself.
    escreve(base + "/12345678000195/antigo.xml", "antigo");
    EXPECT_TRUE(CopiaArquivos(nullptr, "C:\\VELKFRENTE\\NFCe\\Transmitidas\\*.*",
                              "C:\\VELKFRENTE\\NFCe\\Transmitidas\\12345678000195", true));
    // Everything but the destination has left the source folder, the subfolder 202403 included.
    EXPECT_EQ(QDir(base).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"12345678000195"});
    const QString alvo = base + "/12345678000195";
    EXPECT_EQ(le(alvo + "/chave1-nfe.xml"), "1");
    EXPECT_EQ(le(alvo + "/CHAVE2-NFE.XML"), "2");
    EXPECT_EQ(le(alvo + "/leiame"), "sem ponto");
    EXPECT_EQ(le(alvo + "/202403/chave3-nfe.xml"), "3");
    EXPECT_EQ(le(alvo + "/antigo.xml"), "antigo");

    // A mask chooses without regard to case.
    escreve(base + "/a.XML", "a");
    escreve(base + "/b.txt", "b");
    EXPECT_TRUE(CopiaArquivos(nullptr, "C:\\VELKFRENTE\\NFCe\\Transmitidas\\*.xml",
                              "C:\\VELKFRENTE\\NFCe\\Outra", true));
    EXPECT_EQ(le(raiz() + "/c/VELKFRENTE/NFCe/Outra/a.XML"), "a");
    EXPECT_TRUE(QFile::exists(base + "/b.txt"));
}

// ------------------------------------------------------------------ processes

namespace {

// A copy of a harmless long-running program under a name of the test's own.
QString copiaDormente(const QString& nome) {
    // The copy has its own name because EncerraProcesso goes by program name; using /bin/sleep
    // itself would expose unrelated processes.
    const QString caminho = raiz() + "/bin/" + nome;
    QDir().mkpath(raiz() + "/bin");
    // An empty path tells the caller that the copy failed.
    if (!QFile::copy("/bin/sleep", caminho))
        return {};
    QFile::setPermissions(caminho, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return caminho;
}

} // namespace

TEST(Func, EncerraProcessoPeloNomeDoPrograma) {
    const QString nome = nomeUnico("VelkDorme");
    const QString exe = copiaDormente(nome);
    ASSERT_FALSE(exe.isEmpty());
    QProcess p1, p2;
    // The 300 seconds far outlast the waits below, so a child that ends earlier was ended by the
    // call under test.
    p1.start(exe, {"300"});
    p2.start(exe, {"300"});
    ASSERT_TRUE(p1.waitForStarted());
    ASSERT_TRUE(p2.waitForStarted());

    // One more letter in the name must not match: the whole name is compared, not its beginning.
    EXPECT_FALSE(EncerraProcesso(nome + "x.exe"));
    // Case and the .exe ending are ignored, and every process of that name is ended, not only the
    // first one found.
    EXPECT_TRUE(EncerraProcesso(nome.toUpper() + ".EXE"));
    // Waiting also reaps the ended children, so the last call in this test no longer finds them.
    ASSERT_TRUE(p1.waitForFinished());
    ASSERT_TRUE(p2.waitForFinished());
    // Qt reports a process ended by a signal as CrashExit; a sleep that had run out would give
    // NormalExit.
    EXPECT_EQ(p1.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(p2.exitStatus(), QProcess::CrashExit);
    EXPECT_FALSE(EncerraProcesso(nome));
}

TEST(Func, EncerraProcessoDeProgramaSubstituido) {
    const QString nome = nomeUnico("VelkTroca");
    const QString exe = copiaDormente(nome);
    ASSERT_FALSE(exe.isEmpty());
    QProcess p;
    p.start(exe, {"300"});
    ASSERT_TRUE(p.waitForStarted());
    // Linux lets the process go on after its file is removed, but its /proc link then ends in "
    // (deleted)". The name must be recognised all the same.
    ASSERT_TRUE(QFile::remove(exe)); // the updater replaces files that still run
    EXPECT_TRUE(EncerraProcesso(nome));
    ASSERT_TRUE(p.waitForFinished());
    EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
}

// Run only as a child of the next test, under a name of its own.
TEST(FuncAuxiliar, DISABLED_NaoEncerraOProprioProcesso) {
    const QString proprio = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // The only process of this name is the caller, so nothing is found to end, and the test has to
    // survive to report that.
    EXPECT_FALSE(EncerraProcesso(proprio + ".exe"));
}

TEST(Func, EncerraProcessoNuncaEncerraOProprioProcesso) {
    const QString nome = nomeUnico("VelkProprio");
    const QString copia = raiz() + "/bin/" + nome;
    QDir().mkpath(raiz() + "/bin");
    // With a unique name the child matches neither its parent nor another running test program.
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), copia));
    QProcess filho;
    filho.setProcessChannelMode(QProcess::MergedChannels);
    // The DISABLED_ prefix keeps the helper out of ordinary runs; the flag admits it and the
    // filter picks it alone.
    filho.start(copia, {"--gtest_also_run_disabled_tests",
                        "--gtest_filter=FuncAuxiliar.DISABLED_NaoEncerraOProprioProcesso"});
    ASSERT_TRUE(filho.waitForStarted());
    ASSERT_TRUE(filho.waitForFinished(120000));
    const QString saida = QString::fromUtf8(filho.readAll());
    EXPECT_EQ(filho.exitStatus(), QProcess::NormalExit) << saida.toStdString();
    EXPECT_EQ(filho.exitCode(), 0) << saida.toStdString();
    // A filter that matches no test also exits with 0, so the output has to prove that one test
    // really ran.
    EXPECT_TRUE(saida.contains("[  PASSED  ] 1 test")) << saida.toStdString();
}

// ------------------------------------------------------------------ machine

TEST(Func, NomeComputadorEIPLocal) {
    EXPECT_EQ(NomeComputador(), QSysInfo::machineHostName());
    // Each of the four parts must lie between 0 and 255: 250 to 255, 200 to 249, or up to three
    // digits not above 199.
    static const QRegularExpression ipv4(
        R"(^(25[0-5]|2[0-4]\d|1?\d?\d)(\.(25[0-5]|2[0-4]\d|1?\d?\d)){3}$)");
    EXPECT_TRUE(ipv4.match(IPLocal()).hasMatch()) << IPLocal().toStdString();
}
