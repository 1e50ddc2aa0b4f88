// The postal-code lookup: reading the service's answers, and the lookup
// against a fake HTTPS service on 127.0.0.1.
#include "UFisCEP.h"
#include "CertificadoTeste.h"
#include "Func.h"
#include "ServidorHttpsFalso.h"
#include "TerminalTeste.h"

#include <gtest/gtest.h>

namespace {

// Compared as std::string so that a failure prints readable text.
std::string s(const QString& t) {
    return t.toStdString();
}

// Flattens the list to one comparable line: fields joined by "|" in a fixed order, addresses by
// ";". An empty list gives "", while one address with six blank fields gives "|||||", so the two
// cannot be confused.
QString Junta(const QList<TFisEndereco>& l) {
    QStringList r;
    for (const TFisEndereco& e : l)
        r << QStringList{e.Tipo_Logradouro, e.Logradouro, e.Bairro, e.CodigoIBGE, e.Municipio, e.UF}
                 .join(u'|');
    return r.join(u';');
}

struct CasoResposta {
    const char* nome;
    const char* json;
    const char* lista; // nullptr: throws
};

class RespostaCEP : public testing::TestWithParam<CasoResposta> {};

TEST_P(RespostaCEP, LeOsSeisCampos) {
    const CasoResposta& c = GetParam();
    // Has to return here: comparing a string with a null const char* below would be undefined
    // behaviour. An empty lista is different; it expects a normal return with no address.
    if (!c.lista) {
        EXPECT_THROW(LeRespostaCEP(c.json), std::runtime_error);
        return;
    }
    // The cases also pin that the street is trimmed, that the IBGE code may come as a number or as
    // text, and that an absent tipo_logradouro becomes a blank first field.
    EXPECT_EQ(s(Junta(LeRespostaCEP(c.json))), c.lista);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, RespostaCEP,
    testing::Values(
        CasoResposta{"objeto",
                     R"({"cep":"01001-000","logradouro":" Praça da Sé ","complemento":"lado ímpar",
                         "bairro":"Sé","localidade":"São Paulo","uf":"SP","ibge":"3550308"})",
                     "|Praça da Sé|Sé|3550308|São Paulo|SP"},
        CasoResposta{"lista",
                     R"([{"logradouro":"Rua A","bairro":"B1","localidade":"C","uf":"MG",
                          "ibge":3106200},
                         {"tipo_logradouro":"Avenida","logradouro":"B","bairro":"B2",
                          "localidade":"C","uf":"MG","ibge":"3106200"}])",
                     "|Rua A|B1|3106200|C|MG;Avenida|B|B2|3106200|C|MG"},
        CasoResposta{"erro-texto", R"({"erro": "true"})", ""},
        CasoResposta{"erro-logico", R"({"erro": true})", ""}, CasoResposta{"lista-vazia", "[]", ""},
        CasoResposta{"html", "<html>erro</html>", nullptr}, CasoResposta{"vazio", "", nullptr}),
    [](const testing::TestParamInfo<CasoResposta>& i) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "erro-texto"
        // becomes "errotexto". Names must stay unique after the hyphen is removed.
        return QString::fromLatin1(i.param.nome).remove(u'-').toStdString();
    });

class BuscaCEP : public testing::Test {
protected:
    // Declared before servidor because the server is built from it; members are constructed in
    // this order and destroyed in reverse.
    velk::teste::AcTeste ac;
    velk::teste::ServidorHttpsFalso servidor{ac, false};

    BuscaCEP() {
        DefineArquivoCAExtra(servidor.caminhoAc());
        DefineEnderecoVerificaInternet(servidor.url() + QStringLiteral("/"));
        // The service address is a base to which the lookup adds the digits and "/json/", so the
        // code 30110000 is asked for at /ws/30110000/json/.
        teste::EscreveInstalacao(QStringLiteral("[Servicos]\nCEP=%1/ws\n").arg(servidor.url()));
    }
    // Both settings outlive the fixture, so they are emptied here; otherwise a later test would
    // still use the address of a server that is gone.
    ~BuscaCEP() override {
        DefineArquivoCAExtra(QString());
        DefineEnderecoVerificaInternet(QString());
    }
};

TEST_F(BuscaCEP, SoOsDigitosVaoAoServicoEOEventoRecebeALista) {
    servidor.responde(QStringLiteral("/ws/30110000/json/"),
                      {200, "application/json",
                       R"({"logradouro":"Rua da Bahia","bairro":"Centro",
                           "localidade":"Belo Horizonte","uf":"MG","ibge":"3106200"})"});
    TFisCEP cep;
    QList<TFisEndereco> recebidos;
    int chamadas = 0;
    cep.OnBuscaEfetuada = [&](const QList<TFisEndereco>& l) {
        recebidos = l;
        ++chamadas;
    };
    // Everything but the digits is dropped before the path is built: "30.110-000/../x" becomes
    // 30110000, and the slashes and dots cannot change the path.
    const QList<TFisEndereco> l = cep.BuscarPorCEP(QStringLiteral("30.110-000/../x"));
    EXPECT_EQ(chamadas, 1);
    EXPECT_EQ(s(Junta(recebidos)), "|Rua da Bahia|Centro|3106200|Belo Horizonte|MG");
    EXPECT_EQ(s(Junta(l)), s(Junta(recebidos)));
    // Guards back() below, which is undefined on an empty list. Earlier requests are tolerated;
    // only the last one must be the lookup.
    ASSERT_EQ(servidor.requisicoes().size() >= 1, true);
    EXPECT_EQ(s(servidor.requisicoes().back().caminho), "/ws/30110000/json/");
}

TEST_F(BuscaCEP, FalhaDeTransporteLevanta) {
    servidor.responde(QStringLiteral("/ws/50000000/json/"), {500, "text/plain", "falha"});
    TFisCEP cep;
    int chamadas = 0;
    cep.OnBuscaEfetuada = [&](const QList<TFisEndereco>&) { ++chamadas; };
    EXPECT_THROW(cep.BuscarPorCEP(QStringLiteral("50000000")), std::runtime_error);
    // Not found (404) and no digits at all fail too.
    EXPECT_THROW(cep.BuscarPorCEP(QStringLiteral("40000000")), std::runtime_error);
    // With no digit left there is no code to ask for, and the lookup throws instead of returning
    // an empty list.
    EXPECT_THROW(cep.BuscarPorCEP(QStringLiteral("abc")), std::runtime_error);
    // The event belongs to success only: none of the three failures may fire it.
    EXPECT_EQ(chamadas, 0);
}

TEST_F(BuscaCEP, ServidorNaoConfiavelLevanta) {
    // Withdraws the authority that the fixture had registered. The lookup must now throw although
    // a 200 answer is ready on the server.
    DefineArquivoCAExtra(QString());
    servidor.responde(QStringLiteral("/ws/30110000/json/"), {200, "application/json", "{}"});
    TFisCEP cep;
    EXPECT_THROW(cep.BuscarPorCEP(QStringLiteral("30110000")), std::runtime_error);
}

} // namespace
