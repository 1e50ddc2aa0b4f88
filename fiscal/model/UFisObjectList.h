#pragma once
// Ordered list that owns its entries: every repeated group of the fiscal
// documents is one of these. Removing, replacing or clearing an entry frees it;
// copying the list copies every entry, so two lists never share one.
#include "UFisException.h"

#include <QString>
#include <memory>
#include <utility>
#include <vector>

namespace velk {

template <typename T> class TFisObjectList {
public:
    using ItemType = T;

    TFisObjectList() = default;
    TFisObjectList(const TFisObjectList& Source) { Assign(Source); }
    TFisObjectList& operator=(const TFisObjectList& Source) {
        Assign(Source);
        return *this;
    }
    TFisObjectList(TFisObjectList&&) noexcept = default;
    TFisObjectList& operator=(TFisObjectList&&) noexcept = default;
    ~TFisObjectList() = default;

    int Count() const { return static_cast<int>(FItens.size()); }

    // The entry at a zero-based index; outside 0 to Count - 1 raises EFisException.
    T& Items(int Index) { return *FItens[Verifica(Index)]; }
    const T& Items(int Index) const { return *FItens[Verifica(Index)]; }
    T& operator[](int Index) { return Items(Index); }
    const T& operator[](int Index) const { return Items(Index); }

    // Puts `Item` at `Index`; the entry it replaces is freed.
    void SetItems(int Index, std::unique_ptr<T> Item) {
        const int i = Verifica(Index);
        if (!Item)
            throw EFisException(QStringLiteral("Item nulo não pode entrar na lista"));
        FItens[i] = std::move(Item);
    }

    // A new entry with its defaults, appended and owned by the list.
    T& New() { return *FItens.emplace_back(std::make_unique<T>()); }
    T& Add() { return New(); }

    // A new entry placed at `Index` (0 to Count).
    T& Insert(int Index) {
        if (Index < 0 || Index > Count())
            throw ForaDosLimites(Index);
        return **FItens.insert(FItens.begin() + Index, std::make_unique<T>());
    }

    void Delete(int Index) { FItens.erase(FItens.begin() + Verifica(Index)); }
    void Clear() { FItens.clear(); }

    // This list becomes a copy of `Source`: same number of entries, in the same
    // order, each a copy of its source entry. Copying a list onto itself keeps it.
    void Assign(const TFisObjectList& Source) {
        if (&Source == this)
            return;
        std::vector<std::unique_ptr<T>> copia;
        copia.reserve(Source.FItens.size());
        for (const auto& item : Source.FItens)
            copia.push_back(std::make_unique<T>(*item));
        FItens = std::move(copia);
    }

    // Same number of entries, equal in order.
    bool operator==(const TFisObjectList& Outro) const {
        if (FItens.size() != Outro.FItens.size())
            return false;
        for (std::size_t i = 0; i < FItens.size(); ++i)
            if (!(*FItens[i] == *Outro.FItens[i]))
                return false;
        return true;
    }

private:
    static EFisException ForaDosLimites(int Index) {
        return EFisException(QStringLiteral("Índice da lista fora dos limites (%1)").arg(Index));
    }
    int Verifica(int Index) const {
        if (Index < 0 || Index >= Count())
            throw ForaDosLimites(Index);
        return Index;
    }

    std::vector<std::unique_ptr<T>> FItens;
};

} // namespace velk
