// The demo shop is consistent: the terminal can log its users in, has a
// certificate and CSC, sells every product, and the back office holds the same
// company, users, clients and products.
#include "BancosVelk.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>
#include <gtest/gtest.h>
#include <openssl/evp.h>

using namespace velk::teste;

namespace {

// Users and passwords as db/demo/README.md gives them.
struct Usuario {
    // The same number must appear as COD_USU and COD_VEND on the terminal and as NREG in the back
    // office, so a user keeps one code in both databases.
    int codigo;
    const char* nome;
    // Plain text. The terminal test feeds it to senhaConfere against the stored hash, while the
    // back office test compares it directly with CONSPW.SENHA.
    const char* senha;
};
// Both the terminal and the back office tests walk this table, so changing a demo user means
// changing the two databases and this list together.
const Usuario kUsuarios[] = {
    {2, "MARIA", "maria1"}, {3, "JOAO", "joao12"}, {4, "GERENTE", "gerente"}};

// Returns the raw digest, not hex. EVP_Digest writes the length it produced into tamanho, 32 bytes
// for SHA-256, and only that part of the buffer is copied out.
QByteArray sha256(const QByteArray& dados) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int tamanho = 0;
    if (EVP_Digest(dados.constData(), static_cast<size_t>(dados.size()), md, &tamanho, EVP_sha256(),
                   nullptr) != 1)
        throw std::runtime_error("EVP_Digest falhou");
    return QByteArray(reinterpret_cast<const char*>(md), static_cast<int>(tamanho));
}

// "$velk$" + hex(salt) + "$" + hex(SHA-256(salt + UTF-8 password)).
bool senhaConfere(const QString& guardada, const QString& senha) {
    // The leading "$" makes the first part empty, so a well-formed value splits into exactly four
    // parts: "", "velk", salt, hash. Anything else is refused before the parts are indexed.
    const QStringList partes = guardada.split(u'$');
    if (partes.size() != 4 || !partes[0].isEmpty() || partes[1] != u"velk")
        return false;
    // The hash covers the decoded salt bytes, not their hex text: 32 hex digits become 16 bytes in
    // front of the password. The comparison that follows is case-sensitive and toHex writes lower
    // case, so a hash stored in upper case would not match.
    const QByteArray sal = QByteArray::fromHex(partes[2].toLatin1());
    return sha256(sal + senha.toUtf8()).toHex() == partes[3].toLatin1();
}

// Accepts a CPF (11 digits) or a CNPJ (14 digits) by recomputing both check digits. The text must
// hold digits alone: punctuation changes the length, and any other length, including empty, gives
// false.
bool documentoValido(const QString& doc) {
    // Computes one check digit as a weighted sum modulo 11. The weight starts at pesoInicial and
    // falls by one per digit; a CNPJ goes from 2 back up to 9, so its first pass uses 5 4 3 2 9 8
    // 7 6 5 4 3 2.
    auto digito = [](const QString& base, int pesoInicial, bool cnpj) {
        int soma = 0;
        int peso = pesoInicial;
        for (QChar c : base) {
            soma += c.digitValue() * peso;
            peso = cnpj && peso == 2 ? 9 : peso - 1;
        }
        const int r = soma % 11;
        // For a CPF, a sum of 162 gives 1620 % 11 = 3, and the final % 10 turns a remainder of 10
        // into 0. For a CNPJ, remainders 0 and 1 give 0 and the others 11 - r, so r = 4 gives 7.
        return cnpj ? (r < 2 ? 0 : 11 - r) : ((soma * 10) % 11) % 10;
    };
    if (doc.size() == 11) {
        const int d1 = digito(doc.left(9), 10, false);
        // The second digit is computed over the base plus the first check digit as written in the
        // document, hence ten digits and a starting weight of 11. If that first digit is wrong,
        // the comparison below fails on it anyway.
        const int d2 = digito(doc.left(10), 11, false);
        return doc[9].digitValue() == d1 && doc[10].digitValue() == d2;
    }
    if (doc.size() == 14) {
        const int d1 = digito(doc.left(12), 5, true);
        // The second pass covers 13 digits, so the weights start one higher, at 6, and still end
        // at 2 on the last digit.
        const int d2 = digito(doc.left(13), 6, true);
        return doc[12].digitValue() == d1 && doc[13].digitValue() == d2;
    }
    return false;
}

// The pattern is tested first because the loop and the last comparison index thirteen characters;
// an empty or shorter code returns false before reaching them.
bool ean13Valido(const QString& codigo) {
    if (!QRegularExpression(QStringLiteral("^\\d{13}$")).match(codigo).hasMatch())
        return false;
    int soma = 0;
    for (int i = 0; i < 12; ++i)
        soma += codigo[i].digitValue() * (i % 2 == 0 ? 1 : 3);
    // The twelve digits weigh 1, 3, 1, 3 and so on, and the check digit completes the sum to a
    // multiple of ten. A sum of 73 needs 7; a sum of 80 would give 10, which the outer % 10 turns
    // into 0.
    return (10 - soma % 10) % 10 == codigo[12].digitValue();
}

// Reads the first column of the first row. A failed statement and an empty result both throw with
// the SQL as message, so a missing row fails the test instead of reading as 0. A NULL column does
// not throw: it comes back as a null QVariant.
QVariant valor(QSqlDatabase db, const QString& sql) {
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next())
        throw std::runtime_error(sql.toStdString());
    return q.value(0);
}

TEST(DemoTerminal, UsuariosEntramComAsSenhasDaDocumentacao) {
    BancoTerminalTeste banco(true);
    QSqlDatabase db = banco.conexao();
    QSqlQuery q(db);
    for (const Usuario& u : kUsuarios) {
        SCOPED_TRACE(u.nome);
        ASSERT_TRUE(q.prepare(QStringLiteral(
            "SELECT COD_USU, SENHA_USU, OPERADOR_CAIXA FROM USUARIO WHERE NOME_USU = :NOME")));
        q.bindValue(QStringLiteral(":NOME"), QString::fromLatin1(u.nome));
        ASSERT_TRUE(q.exec());
        // Without a row the values below would be invalid, so the test stops here. An ASSERT
        // leaves the whole test, and the users after this one are then not checked.
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), u.codigo);
        const QString guardada = q.value(1).toString();
        // 32 hex digits are a 16-byte salt and 64 are the 32-byte SHA-256. Lower case is required
        // because senhaConfere compares with the lower-case output of toHex.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\$velk\\$[0-9a-f]{32}\\$[0-9a-f]{64}$"))
                        .match(guardada)
                        .hasMatch())
            << guardada.toStdString();
        EXPECT_TRUE(senhaConfere(guardada, QString::fromLatin1(u.senha)));
        // The password must match exactly. All three demo passwords contain lower-case letters, so
        // toUpper really changes them ("joao12" becomes "JOAO12"), and the next line shows that a
        // trailing space is not ignored either.
        EXPECT_FALSE(senhaConfere(guardada, QString::fromLatin1(u.senha).toUpper()));
        EXPECT_FALSE(senhaConfere(guardada, QString::fromLatin1(u.senha) + u' '));
        EXPECT_EQ(q.value(2).toString(), QStringLiteral("S"));
        // Each user is a seller of this terminal.
        EXPECT_EQ(valor(db, QStringLiteral("SELECT COUNT(*) FROM VENDEDOR WHERE COD_VEND = %1 AND "
                                           "ATIVO_VEND = 'S'")
                                .arg(u.codigo))
                      .toInt(),
                  1);
        // The user must also be linked to register 1 of company 1, exactly once; a duplicate link
        // fails just as a missing one does.
        EXPECT_EQ(valor(db, QStringLiteral("SELECT COUNT(*) FROM CAIXA_USUARIOS WHERE COD_EMP = 1 "
                                           "AND COD_CAI = 1 AND COD_USU = %1")
                                .arg(u.codigo))
                      .toInt(),
                  1);
    }
}

// What the certificate check and the NFC-e configuration read.
TEST(DemoTerminal, CertificadoECscPreenchidos) {
    BancoTerminalTeste banco(true);
    QSqlQuery q(banco.conexao());
    ASSERT_TRUE(q.exec(QStringLiteral(
        "SELECT NUMERO_SERIE_CERTIFICADO, NFCE_TOKEN, NFCE_ID_TOKEN, NFCE_AMBIENTE, ESTADO_NFE, "
        "NFCE_SERIE FROM PARAMETROS WHERE COD_EMP = 1")));
    ASSERT_TRUE(q.next());
    // NULL reads as an empty string and trimmed() empties a value of blanks, so both count as not
    // filled in.
    EXPECT_FALSE(q.value(0).toString().trimmed().isEmpty());
    EXPECT_FALSE(q.value(1).toString().trimmed().isEmpty());
    EXPECT_FALSE(q.value(2).toString().trimmed().isEmpty());
    EXPECT_EQ(q.value(3).toInt(), 2) << "homologação";
    EXPECT_EQ(q.value(4).toString(), QStringLiteral("MG"));
    EXPECT_EQ(q.value(5).toInt(), 1);
    // Running a new statement on q discards the PARAMETROS row, so every check on that row has to
    // come before this point.
    ASSERT_TRUE(q.exec(QStringLiteral(
        "SELECT CNPJ_EMP, CODIGO_MUNICIPIO, EST_EMP, TIPO_EMP FROM EMPRESA WHERE COD_EMP = 1")));
    ASSERT_TRUE(q.next());
    // documentoValido takes no punctuation, so this also requires the company's document to be
    // stored as digits only.
    EXPECT_TRUE(documentoValido(q.value(0).toString())) << q.value(0).toString().toStdString();
    EXPECT_EQ(q.value(1).toString().size(), 7);
    EXPECT_EQ(q.value(2).toString(), QStringLiteral("MG"));
    EXPECT_EQ(q.value(3).toInt(), 1);
}

// Every active product passes the fiscal checks of the sale screen and can be
// written: tax index on the terminal, stock row, unit, valid barcode.
TEST(DemoTerminal, ProdutosVendaveis) {
    BancoTerminalTeste banco(true);
    QSqlDatabase db = banco.conexao();
    QSqlQuery q(db);
    // The three counts are subqueries rather than joins so that each product stays one row: a join
    // would drop a product without stock and repeat one with two stock rows. The code below reads
    // the columns by position, 0 to 13, so their order here matters.
    ASSERT_TRUE(q.exec(QStringLiteral(
        "SELECT P.COD_PRO, P.DESC_CUPOM, P.VALOR_PRO, P.CODIGO_BARRA_PRO, P.CST_CF_EST, P.CSOSN, "
        "P.CFOP_VENDAS_CF_EST, P.CFOP_VENDAS_CF_FORA, P.COD_NCM, P.ICMS_CF_EST, P.PROMOCAO_PRO, "
        "(SELECT COUNT(*) FROM INDICE_ECF I WHERE I.COD_CAI = 1 AND I.COD_EMP = 1 "
        "   AND I.COD_GRP = P.ICMS_CF_EST), "
        "(SELECT COUNT(*) FROM ESTOQUE E WHERE E.COD_EMP = 1 AND E.COD_PRO = P.COD_PRO), "
        "(SELECT COUNT(*) FROM UNIDADE_MEDIDA U WHERE U.CODIGO = P.CODIGO_UNIDADE_SAIDA) "
        "FROM PRODUTO P WHERE P.ATIVO_PRO = 'S' ORDER BY P.COD_PRO")));
    int produtos = 0;
    // A set keeps one copy of a repeated barcode, so its size falls below the product count when
    // two products share one.
    QSet<QString> barras;
    while (q.next()) {
        ++produtos;
        const QSqlRecord r = q.record();
        SCOPED_TRACE(r.value(0).toInt());
        EXPECT_FALSE(r.value(1).toString().trimmed().isEmpty());
        EXPECT_GT(r.value(2).toDouble(), 0.0);
        EXPECT_TRUE(ean13Valido(r.value(3).toString())) << r.value(3).toString().toStdString();
        barras.insert(r.value(3).toString());
        EXPECT_EQ(r.value(4).toString().trimmed().size(), 3);
        EXPECT_EQ(r.value(5).toString().trimmed().size(), 3);
        EXPECT_EQ(r.value(6).toString().size(), 4);
        EXPECT_EQ(r.value(7).toString().size(), 4);
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^\\d{8}$")).match(r.value(8).toString()).hasMatch());
        // Tax substitution sells with CFOP 5405.
        if (r.value(9).toInt() == 1 && r.value(4).toString() == u"060") {
            EXPECT_EQ(r.value(6).toInt(), 5405);
        }
        // The promotional price may equal the normal price. A product without one passes, because
        // NULL reads as 0.
        EXPECT_LE(r.value(10).toDouble(), r.value(2).toDouble()) << "promoção acima do preço";
        // These counts must be exactly 1: 0 means the related row is missing and 2 means it is
        // duplicated.
        EXPECT_EQ(r.value(11).toInt(), 1) << "índice de ICMS do terminal";
        EXPECT_EQ(r.value(12).toInt(), 1) << "linha de estoque";
        EXPECT_EQ(r.value(13).toInt(), 1) << "unidade";
    }
    // Guards against an empty pass: with no active products the loop would check nothing and the
    // test would still succeed.
    EXPECT_GE(produtos, 30);
    EXPECT_EQ(barras.size(), produtos) << "códigos de barras repetidos";
    EXPECT_GE(
        valor(db, QStringLiteral("SELECT COUNT(*) FROM PRODUTO WHERE PRODUTO_PESADO_PRO = 'S'"))
            .toInt(),
        1);
    // Inserting or updating a product can write to this log, as the SetContexto test shows, so the
    // demo data must be delivered with the log already empty.
    EXPECT_EQ(valor(db, QStringLiteral("SELECT COUNT(*) FROM SCRIPTS_REPLICA_CAIXA")).toInt(), 0);
}

// The back office knows the same shop: link checks pass, and clients and
// products imported from it match the terminal's copies.
TEST(DemoRetaguarda, MesmoCadastroDoTerminal) {
    BancoTerminalTeste terminal(true);
    OpcoesRetaguarda opcoes;
    opcoes.demo = true;
    BancoRetaguardaTeste retaguarda(opcoes);
    QSqlDatabase t = terminal.conexao();
    QSqlDatabase r = retaguarda.conexao();

    // The terminal's CNPJ is the reference for both back office connections, the main one and the
    // auxiliary one, which are read separately below.
    const QString cnpj = valor(t, QStringLiteral("SELECT CNPJ_EMP FROM EMPRESA")).toString();
    EXPECT_EQ(valor(r, QStringLiteral("SELECT CPF_CGC FROM EMPRESA")).toString(), cnpj);
    EXPECT_EQ(
        valor(retaguarda.conexaoAuxiliar(), QStringLiteral("SELECT CNPJ FROM EMPRESA")).toString(),
        cnpj);
    // Two empty values would also compare equal here; that the terminal's serial number and token
    // are filled in is checked by CertificadoECscPreenchidos.
    EXPECT_EQ(
        valor(r, QStringLiteral("SELECT NFE_NUMSERIE_CERT FROM EMPRESA")).toString(),
        valor(t, QStringLiteral("SELECT NUMERO_SERIE_CERTIFICADO FROM PARAMETROS")).toString());
    EXPECT_EQ(valor(r, QStringLiteral("SELECT NFCE_TOKEN FROM EMPRESA")).toString(),
              valor(t, QStringLiteral("SELECT NFCE_TOKEN FROM PARAMETROS")).toString());
    EXPECT_EQ(valor(r, QStringLiteral("SELECT DATA_VAL_CERT FROM EMPRESA")).toDate(),
              QDate(2099, 12, 31));
    // The back office stores the environment as a word where the terminal stores the number 2, so
    // the two cannot be compared directly.
    EXPECT_EQ(valor(r, QStringLiteral("SELECT NFCE_AMBIENTE FROM EMPRESA")).toString(),
              QStringLiteral("Homologação"));
    EXPECT_EQ(valor(r, QStringLiteral("SELECT COUNT(*) FROM TERMINAL WHERE TERMINAL = 'NFCE_CX1'"))
                  .toInt(),
              1);

    // Users of the back office carry the passwords whose hashes the terminal keeps.
    for (const Usuario& u : kUsuarios) {
        QSqlQuery q(r);
        ASSERT_TRUE(q.exec(
            QStringLiteral("SELECT USUARIO, SENHA FROM CONSPW WHERE NREG = %1").arg(u.codigo)));
        ASSERT_TRUE(q.next()) << u.nome;
        EXPECT_EQ(q.value(0).toString(), QString::fromLatin1(u.nome));
        // UsuariosEntramComAsSenhasDaDocumentacao checks the terminal's hash against this same
        // kUsuarios entry, so together the two tests tie both databases to one password.
        EXPECT_EQ(q.value(1).toString(), QString::fromLatin1(u.senha));
    }

    // Clients: same code and document, complete for an NFC-e.
    QSqlQuery q(t);
    // Code 1 is left out of the comparison; the clients from 2 up must exist on both sides.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT COD_CLI, CNPJ_CLI, NOME_CLI FROM CLIENTE "
                                      "WHERE COD_CLI > 1 ORDER BY COD_CLI")));
    int clientes = 0;
    while (q.next()) {
        ++clientes;
        SCOPED_TRACE(q.value(0).toInt());
        EXPECT_TRUE(documentoValido(q.value(1).toString()));
        // A second query is needed because q is still walking the terminal's clients, and this one
        // runs on the back office connection.
        QSqlQuery b(r);
        ASSERT_TRUE(b.exec(QStringLiteral("SELECT CPF, NOME, CODCIDADE, CEP, NUM_END, BAIRRO FROM "
                                          "CLIENTES WHERE CODIGO = %1")
                               .arg(q.value(0).toInt())));
        ASSERT_TRUE(b.next());
        EXPECT_EQ(b.value(0).toString(), q.value(1).toString());
        EXPECT_EQ(b.value(1).toString(), q.value(2).toString());
        // The lengths are measured on the stored text, so a postal code with a hyphen (9
        // characters) would fail on the next line.
        EXPECT_EQ(b.value(2).toString().size(), 7);
        EXPECT_EQ(b.value(3).toString().size(), 8);
        EXPECT_FALSE(b.value(4).isNull());
        EXPECT_GE(b.value(5).toString().size(), 3);
    }
    EXPECT_GE(clientes, 3);

    // Products: same description, price and barcode, which the back office
    // also lists among the product's barcodes.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT COD_PRO, NOME_PRO, VALOR_PRO, CODIGO_BARRA_PRO, "
                                      "COD_NCM FROM PRODUTO ORDER BY COD_PRO")));
    while (q.next()) {
        SCOPED_TRACE(q.value(0).toInt());
        QSqlQuery b(r);
        ASSERT_TRUE(b.exec(QStringLiteral("SELECT P.DESCRICAO, P.PVENDA, P.CODIGOBARRA, P.NBM, "
                                          "(SELECT COUNT(*) FROM BARRA B WHERE B.CODPRO = P.CODIGO "
                                          "AND B.CODBARRA = P.CODIGOBARRA) "
                                          "FROM PRODUTO P WHERE P.CODIGO = %1")
                               .arg(q.value(0).toInt())));
        ASSERT_TRUE(b.next());
        EXPECT_EQ(b.value(0).toString(), q.value(1).toString());
        // Prices come through double on both sides, so they are compared with the small tolerance
        // of EXPECT_DOUBLE_EQ instead of bit by bit.
        EXPECT_DOUBLE_EQ(b.value(1).toDouble(), q.value(2).toDouble());
        EXPECT_EQ(b.value(2).toString(), q.value(3).toString());
        // The back office may write this code with dots and the terminal without: "2106.90.90"
        // becomes "21069090" before the comparison.
        EXPECT_EQ(b.value(3).toString().remove(u'.'), q.value(4).toString());
        EXPECT_EQ(b.value(4).toInt(), 1);
    }
}

// The closed sales documents add up: items and payments give the stored total.
TEST(DemoRetaguarda, DavsFechadosSomamOTotal) {
    OpcoesRetaguarda opcoes;
    opcoes.demo = true;
    BancoRetaguardaTeste banco(opcoes);
    QSqlDatabase db = banco.conexao();
    QSqlQuery q(db);
    // The amounts are cast to text so they are compared as exact decimals, not as doubles; the two
    // sums must therefore print with the same number of decimals as the total. The LEFT JOIN
    // counts items whose product code finds no PRODUTO row.
    ASSERT_TRUE(q.exec(QStringLiteral(
        "SELECT M.NUMERO, CAST(M.VALORVENDA AS VARCHAR(20)), "
        "(SELECT CAST(SUM(I.VALORTOTAL) AS VARCHAR(20)) FROM MOVPROD I WHERE I.NUMERO = M.NUMERO), "
        "(SELECT CAST(SUM(F.VALOR) AS VARCHAR(20)) FROM FORPGTO F WHERE F.DAV = M.NUMERO), "
        "(SELECT COUNT(*) FROM MOVPROD I LEFT JOIN PRODUTO P ON P.CODIGO = I.CODP "
        "   WHERE I.NUMERO = M.NUMERO AND P.CODIGO IS NULL), M.STATUS, M.CONDPGTP, "
        "M.DATAMOV, M.DATAFECHAMENTO "
        "FROM MOV M ORDER BY M.NUMERO")));
    int davs = 0;
    while (q.next()) {
        ++davs;
        SCOPED_TRACE(q.value(0).toInt());
        // A document without items has a NULL sum, which reads as empty text and differs from any
        // stored total.
        EXPECT_EQ(q.value(2).toString(), q.value(1).toString());
        EXPECT_EQ(q.value(3).toString(), q.value(1).toString());
        EXPECT_EQ(q.value(4).toInt(), 0) << "item de produto que não existe";
        EXPECT_EQ(q.value(5).toString(), QStringLiteral("FECHADO"));
        EXPECT_EQ(q.value(6).toString(), QStringLiteral("VENDA"));
        // Checked before the closing date because two NULL dates would compare equal. The next
        // line compares only the day and ignores any time of day.
        EXPECT_FALSE(q.value(7).isNull());
        EXPECT_EQ(q.value(8).toDate(), q.value(7).toDate());
    }
    // The query has no filter, so these two are all the rows of MOV, and an open or cancelled
    // document added to the demo would fail the status checks above.
    EXPECT_EQ(davs, 2);
}

} // namespace
