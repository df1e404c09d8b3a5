#pragma once
// A column value as the record member's type. Rows written by other programs may hold
// NULL or another type than the table declares: a value that converts is converted (text
// to number in the C locale, number to text), anything else becomes empty text or 0.

#include "platform/com/Variant.h"
#include "platform/framework/CString.h"

CString FieldValueAsText(const VARIANT& value);
// The same into `text`, whose buffer is kept when it is large enough.
void AssignFieldText(CString& text, const VARIANT& value);
int FieldValueAsInt(const VARIANT& value);
float FieldValueAsFloat(const VARIANT& value);
