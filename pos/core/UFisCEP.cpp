/*
 * Turns a typed postal code into a list of addresses through one HTTP request. BuscarPorCEP builds
 * the address and fetches the text, and LeRespostaCEP parses that text without touching the
 * network. Failures leave as exceptions, so the callback runs only after a readable answer, just
 * before the list is returned.
 */
#include "UFisCEP.h"

#include "Func.h"
#include "UConfInstalacao.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

namespace {

// A JSON number becomes whole-number text, so 3550308 and "3550308" read alike. A missing, null or
// boolean value gives empty text, not an error.
QString Texto(const QJsonObject& o, const char* nome) {
    const QJsonValue v = o.value(QLatin1String(nome));
    if (v.isDouble())
        return QString::number(qint64(v.toDouble()));
    return v.toString().trimmed();
}

// The mark counts both as JSON true and as the text "true".
bool MarcadoErro(const QJsonObject& o) {
    const QJsonValue v = o.value(QLatin1String("erro"));
    return v.toBool() || v.toString() == u"true";
}

} // namespace

QList<TFisEndereco> LeRespostaCEP(const QByteArray& json) {
    QJsonParseError erro{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &erro);
    if (erro.error != QJsonParseError::NoError || (!doc.isObject() && !doc.isArray()))
        throw std::runtime_error("Resposta do serviço de CEP ilegível");
    QList<QJsonObject> objetos;
    if (doc.isObject())
        objetos << doc.object();
    else
        for (const QJsonValue& v : doc.array())
            if (v.isObject())
                objetos << v.toObject();
    QList<TFisEndereco> lista;
    for (const QJsonObject& o : objetos) {
        if (MarcadoErro(o))
            continue;
        TFisEndereco e;
        e.Tipo_Logradouro = Texto(o, "tipo_logradouro");
        e.Logradouro = Texto(o, "logradouro");
        e.Bairro = Texto(o, "bairro");
        e.CodigoIBGE = Texto(o, "ibge");
        e.Municipio = Texto(o, "localidade");
        e.UF = Texto(o, "uf");
        lista << e;
    }
    return lista;
}

QList<TFisEndereco> TFisCEP::BuscarPorCEP(const QString& CEP) {
    // Only the digits reach the address, so the typed text cannot change the
    // path or the host asked.
    const QString digitos = SomenteNumeros(CEP);
    if (digitos.isEmpty())
        throw std::runtime_error("CEP sem dígitos");
    // The setting may end with a slash or not: "01001-000" is asked as the base, a single slash,
    // then 01001000/json/.
    QString base = ConfInstalacao::ServidorCEP();
    if (!base.endsWith(u'/'))
        base += u'/';
    const QString corpo = HttpGetTexto(base + digitos + QStringLiteral("/json/"));
    // HttpGetTexto gives nothing when there is no internet.
    if (corpo.trimmed().isEmpty())
        throw std::runtime_error("Sem resposta do serviço de CEP");
    const QList<TFisEndereco> lista = LeRespostaCEP(corpo.toUtf8());
    if (OnBuscaEfetuada)
        OnBuscaEfetuada(lista);
    return lista;
}
