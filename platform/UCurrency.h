#pragma once
// Money and quantities: a 64-bit count of ten-thousandths, as the fiscal and
// sale code keep them. Never goes through a binary floating point number unless
// asked to by name; every multiply and divide names its rounding.
#include <QString>
#include <QStringView>
#include <compare>
#include <cstdint>
#include <optional>

namespace velk {

enum class Arredondamento {
    Trunca,    // towards zero
    MeioAcima, // nearest, halves away from zero
    MeioPar,   // nearest, halves to the even digit
    Piso,      // towards minus infinity
    Teto,      // towards plus infinity
};

class Currency {
public:
    static constexpr int Casas = 4;
    static constexpr int64_t Escala = 10000;

    constexpr Currency() = default;
    // The value scaled by 10^4 (12.5 is 125000).
    static constexpr Currency DeEscalado(int64_t escalado) { return Currency(escalado); }
    static constexpr Currency DeInteiro(int64_t inteiro) { return Currency(inteiro * Escala); }

    // "1234.50", "-0.0001", "12": dot as decimal separator, no thousands.
    // More than four decimals are rounded with the given mode.
    static std::optional<Currency> DeTextoXml(QStringView texto,
                                              Arredondamento modo = Arredondamento::MeioAcima);
    // "1.234,50", "1234,5", "-12": comma as decimal separator, "." groups thousands.
    static std::optional<Currency> DeTextoBr(QStringView texto,
                                             Arredondamento modo = Arredondamento::MeioAcima);
    // Nearest ten-thousandth of a binary double, halves to even (the float to
    // fixed-point rule of the original run-time).
    static Currency DeDouble(double valor);

    constexpr int64_t Escalado() const { return m_valor; }
    double ParaDouble() const { return static_cast<double>(m_valor) / Escala; }

    // The value with exactly `casas` decimals (0 to 4), rounded with `modo`.
    QString ParaTextoXml(int casas = 2, Arredondamento modo = Arredondamento::MeioAcima) const;
    // "1.234,50" (with thousands groups unless `milhar` is false).
    QString ParaTextoBr(int casas = 2, bool milhar = true,
                        Arredondamento modo = Arredondamento::MeioAcima) const;

    // The value cut to `casas` decimals (0 to 4).
    Currency Arredonda(int casas, Arredondamento modo) const;

    Currency Multiplica(Currency outro, Arredondamento modo, int casas = Casas) const;
    Currency Divide(Currency outro, Arredondamento modo, int casas = Casas) const;
    Currency MultiplicaInteiro(int64_t fator) const { return Currency(m_valor * fator); }

    constexpr Currency operator-() const { return Currency(-m_valor); }
    constexpr Currency operator+(Currency o) const { return Currency(m_valor + o.m_valor); }
    constexpr Currency operator-(Currency o) const { return Currency(m_valor - o.m_valor); }
    constexpr Currency& operator+=(Currency o) {
        m_valor += o.m_valor;
        return *this;
    }
    constexpr Currency& operator-=(Currency o) {
        m_valor -= o.m_valor;
        return *this;
    }
    constexpr auto operator<=>(const Currency&) const = default;
    constexpr bool EhZero() const { return m_valor == 0; }

private:
    constexpr explicit Currency(int64_t escalado) : m_valor(escalado) {}
    int64_t m_valor = 0;
};

// Divides a 128-bit numerator by a positive divisor with the named rounding.
__int128 DivideArredondando(__int128 numerador, __int128 divisor, Arredondamento modo);

} // namespace velk
