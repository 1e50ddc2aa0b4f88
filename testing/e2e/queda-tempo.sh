# An answer that comes after the send time-out (sourced by queda.sh; the
# function runs while the installed program shows the sale screen TELA with
# no sale open): the stand-in records the authorisation and holds its answer
# well past the installation's PARAMETROS.ENVIO_TIMEOUT, and nothing is
# killed. The till asks the authority about the key it sent before it would
# issue offline: the sale ends authorised under that key, the only key of its
# number in VENDAS and at the authority, with its one cash movement.

# The keys the stand-in authorised for a series and number (positions 23-25
# and 26-34 of the key), from its state file.
chaves_do_numero_na_autoridade() {
  local serie numero
  serie=$(printf '%03d' "$1")
  numero=$(printf '%09d' "$2")
  # Each authorised key is a member of "protocolos" whose value is its protNFe
  # text (events hold lists, cancellations bare keys).
  grep -oE '^ *"[0-9]{44}": "' "$VELK_ROOT/sefaz/estado.json" | grep -oE '[0-9]{44}' |
    while read -r k; do
      if [ "${k:22:3}" = "$serie" ] && [ "${k:25:9}" = "$numero" ]; then echo "$k"; fi
    done
}

caso_resposta_apos_o_tempo() {
  local tempo retencao venda numero serie chave troco
  tempo=$(sql "$FRENTE" "SELECT COALESCE(ENVIO_TIMEOUT, 0) FROM PARAMETROS")
  [[ $tempo =~ ^[0-9]+$ ]] || falha "PARAMETROS.ENVIO_TIMEOUT: [$tempo]"
  # The program reads a missing time-out as 20 s.
  [ "$tempo" -gt 0 ] || tempo=20000
  # Far past the time-out: the till has given up, asked and ended the sale
  # long before the answer comes.
  retencao=$(((tempo + 999) / 1000 + 30))
  [ "$retencao" -le 180 ] || falha "a autoridade retém no máximo 180s; ENVIO_TIMEOUT é ${tempo}ms"

  passo "e: resposta retida ${retencao}s, além do tempo de envio de ${tempo}ms; nada morto"
  QUEDA_RETENCAO=$retencao segura_proxima
  vende_e_paga
  venda=$VENDA
  espera_ate "$E2E_ESPERA" "a autoridade gravou e retém a resposta" retida
  # The change window comes once the issue has ended, before the answer.
  espera_janela "Troco"
  troco=$E2E_JANELA
  foto "tempo-esgotado-troco"
  tecla "$troco" Return
  espera_sumir "$troco"

  passo "e: de fora, a venda autorizada sob a chave enviada, a única do número"
  espera_sql "$FRENTE" "SELECT NFCE_STATUS FROM VENDAS WHERE COD_VEN = $venda" "Autorizada" 60
  retida || falha "a resposta não estava retida ao encerrar a venda"
  chave=$(coluna_venda "$venda" "TRIM(CHAVE_NFCE)")
  [[ $chave =~ ^[0-9]{44}$ ]] || falha "chave da venda $venda: [$chave]"
  numero=$(coluna_venda "$venda" "NFCE_NUM")
  serie=$(coluna_venda "$venda" "NFCE_SERIE")
  confere "forma de emissão da chave (tpEmis)" "1" "${chave:34:1}"
  confere "chaves do número $numero na autoridade" "$chave" \
    "$(chaves_do_numero_na_autoridade "$serie" "$numero")"
  confere "vendas com o número $numero" "1" \
    "$(sql "$FRENTE" "SELECT COUNT(*) FROM VENDAS WHERE NFCE_NUM = $numero AND NFCE_SERIE = $serie")"
  confere "venda $venda em pé, fora da contingência" "0|0" \
    "$(coluna_venda "$venda" "CANCELADA_VEN || '|' || OFFLINE")"
  [[ $(coluna_venda "$venda" "TRIM(NFCE_PROTOCOLO)") =~ ^[0-9]{15}$ ]] ||
    falha "protocolo da venda $venda: [$(coluna_venda "$venda" "NFCE_PROTOCOLO")]"
  confere "movimentos de caixa contados da venda $venda" "1" "$(movimentos_contados "$venda")"
  grep -a "consulta da chave $chave" "$E2E_PROGRAMA/VELK_NFCe.log" | tail -n 1 | sed 's/^/    log: /'
  echo "    ok: Autorizada, chave $chave (tpEmis 1), a única do número $numero"
}
