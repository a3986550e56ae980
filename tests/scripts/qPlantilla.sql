-- Una plantilla: el comentario no cuenta, aunque diga it's.
SELECT {{lista}}
  -- sangrado
FROM t WHERE a IN ({{lista}}) -- al final se queda
