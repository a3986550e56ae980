ALTER TABLE oficinames DROP COLUMN IF EXISTS contacures,DROP COLUMN IF EXISTS npersacures,ADD COLUMN contacures integer NOT NULL DEFAULT 0,ADD COLUMN npersacures integer NOT NULL DEFAULT 0;
